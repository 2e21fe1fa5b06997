/*
 * Keeps one process-wide viewport state: the registered redraw callbacks, the active view, its
 * graphics window and a log of graphics calls. The window draws nothing; setTransform, setColor
 * and hText each append a GraphicsCall that tests drain with take_graphics_calls, and tests can
 * make the active view report no window. redraw_views runs each registered callback with the core
 * interface.
 */
#include "host/viewport.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "host/interface.h"
#include "host/testing/viewport.h"
#include "hoststub_log.h"

namespace {

using hoststub::testing::GraphicsCall;

struct ViewportState {
    std::vector<RedrawViewsCallback*> callbacks;
    ViewExp activeView;
    GraphicsWindow graphicsWindow;
    bool hasGraphicsWindow = true;
    std::vector<GraphicsCall> calls;
};

ViewportState& viewport() {
    // Built on first use and shared by every function here.
    static ViewportState state;
    return state;
}

}  // namespace

void Interface::RegisterRedrawViewsCallback(RedrawViewsCallback* cb) {
    hoststub::record("RegisterRedrawViewsCallback");
    auto& list = viewport().callbacks;
    // Null and already registered callbacks are ignored, so each runs once per redraw, in
    // registration order.
    if (cb && std::find(list.begin(), list.end(), cb) == list.end())
        list.push_back(cb);
}

ViewExp& Interface::GetActiveViewExp() { return viewport().activeView; }

GraphicsWindow* ViewExp::getGW() {
    return viewport().hasGraphicsWindow ? &viewport().graphicsWindow : nullptr;
}

void GraphicsWindow::setTransform(const Matrix3& m) {
    viewport().calls.push_back(GraphicsCall{GraphicsCall::SetTransform, m, TEXT_COLOR, {}, {}, {}});
}

void GraphicsWindow::setColor(ColorType t, float r, float g, float b) {
    viewport().calls.push_back(GraphicsCall{GraphicsCall::SetColor, {}, t, Point3(r, g, b), {}, {}});
}

void GraphicsWindow::hText(IPoint3* xyz, const MCHAR* s) {
    // A null point or string is logged as a default point and an empty string.
    viewport().calls.push_back(GraphicsCall{GraphicsCall::Text, {}, TEXT_COLOR, {}, xyz ? *xyz : IPoint3(),
                                            s ? s : u""});
}

namespace hoststub {

void redraw_views() {
    // A callback may register another: walk a copy.
    const auto list = viewport().callbacks;
    for (RedrawViewsCallback* cb : list)
        cb->proc(GetCOREInterface());
}

namespace testing {

std::vector<GraphicsCall> take_graphics_calls() { return std::exchange(viewport().calls, {}); }

void set_active_view_has_graphics_window(bool on) { viewport().hasGraphicsWindow = on; }

}  // namespace testing
}  // namespace hoststub
