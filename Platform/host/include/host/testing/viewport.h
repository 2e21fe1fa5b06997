// Test control of the viewport: what the active view's graphics window was asked to draw, and a view without one.
#pragma once

#include <string>
#include <vector>

#include "host/viewport.h"

namespace hoststub::testing {

struct GraphicsCall {
    enum Kind { SetTransform, SetColor, Text };
    Kind kind;
    Matrix3 transform;     // SetTransform
    ColorType colorType;   // SetColor
    Point3 color;          // SetColor: red, green, blue
    IPoint3 position;      // Text
    std::u16string text;   // Text
};

// The calls since the last take, oldest first.
HOSTSTUB_API std::vector<GraphicsCall> take_graphics_calls();
// Whether the active view has a graphics window (it has one at start).
HOSTSTUB_API void set_active_view_has_graphics_window(bool on);

}  // namespace hoststub::testing
