// The viewport as plug-ins draw into it: redraw-views callbacks, which the host calls on every viewport redraw, and
// the active view's graphics window. The stand-in shows nothing: its graphics window records each transform, colour
// and text call (host/testing/viewport.h). Host user-interface thread only.
#pragma once

#include "host/math.h"

class Interface;

class HOSTSTUB_API RedrawViewsCallback {
public:
    virtual ~RedrawViewsCallback() = default;
    // Called on every viewport redraw with the core interface.
    virtual void proc(Interface* ip) = 0;
};

enum ColorType { TEXT_COLOR };

class HOSTSTUB_API GraphicsWindow {
public:
    // The transform of the positions of later calls.
    void setTransform(const Matrix3& m);
    // Colour components 0..1.
    void setColor(ColorType t, float r, float g, float b);
    // Text at a window position, in pixels from the viewport's top left.
    void hText(IPoint3* xyz, const MCHAR* s);
};

class HOSTSTUB_API ViewExp {
public:
    // The view's graphics window; null when the view has none.
    GraphicsWindow* getGW();
};

namespace hoststub {

// A viewport redraw: every registered callback's proc, in registration order.
HOSTSTUB_API void redraw_views();

}  // namespace hoststub
