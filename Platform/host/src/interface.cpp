#include "host/interface.h"

#include "host/notify.h"
#include "host/testing/progress.h"
#include "host/text.h"
#include "host/time.h"
#include "host_state.h"
#include "hoststub_log.h"
#include "scene_generation.h"
#include "win32/window.h"

namespace hoststub {

HostState& host_state() {
    static HostState state;
    return state;
}

Scene& scene() { return *host_state().scene; }

void set_scene(std::unique_ptr<Scene> next) {
    if (!next)
        next = std::make_unique<Scene>();
    host_state().selection.clear();
    host_state().scene = std::move(next);
}

void set_selection(const std::vector<INode*>& nodes) {
    host_state().selection = nodes;
    BroadcastNotification(NOTIFY_SELECTIONSET_CHANGED);
}

void set_dir(int which, const MSTR& drivePath) { host_state().dirs[which] = drivePath; }

const MCHAR* host_version() { return host_state().version.c_str(); }

void set_host_version(const MSTR& text) { host_state().version = text; }

namespace testing {

void cancel_after(int polls) { host_state().cancelPolls = polls; }

}  // namespace testing
}  // namespace hoststub

using hoststub::host_state;

INode* Interface::GetRootNode() { return host_state().scene->root(); }

const MSTR& Interface::GetCurFilePath() { return host_state().scene->file_path(); }

TimeValue Interface::GetTime() { return host_state().time; }

void Interface::SetTime(TimeValue t, BOOL) {
    hoststub::recordf("SetTime(%d)", t);
    host_state().time = t;
    hoststub::scene_changed();  // a controller may read the host's time
}

const MCHAR* Interface::GetDir(int which) {
    auto it = host_state().dirs.find(which);
    return it == host_state().dirs.end() ? u"" : it->second.c_str();
}

BOOL Interface::ProgressStart(const MCHAR* title, BOOL showBar, ProgressFn fn, LPVOID arg) {
    hoststub::recordf("ProgressStart(%s,%d)", hoststub::to_utf8(title ? title : u"").c_str(), showBar);
    if (fn)
        fn(arg);
    return TRUE;
}

void Interface::ProgressUpdate(int percent, BOOL showPercent, const MCHAR* title) {
    hoststub::recordf("ProgressUpdate(%d,%d,%s)", percent, showPercent, hoststub::to_utf8(title ? title : u"").c_str());
}

void Interface::ProgressEnd() { hoststub::record("ProgressEnd"); }

BOOL Interface::GetCancel() {
    auto& state = host_state();
    if (state.cancelPolls == 0)
        state.cancel = TRUE;
    else if (state.cancelPolls > 0)
        --state.cancelPolls;
    return state.cancel;
}

void Interface::SetCancel(BOOL on) {
    host_state().cancel = on;
    if (!on)
        host_state().cancelPolls = -1;
}

int Interface::GetSelNodeCount() { return int(host_state().selection.size()); }

INode* Interface::GetSelNode(int i) {
    auto& sel = host_state().selection;
    return i >= 0 && i < int(sel.size()) ? sel[i] : nullptr;
}

HWND Interface::GetMAXHWnd() {
    static const HWND mainWindow = win32stub::create_frame_window(u"Host", RECT{0, 0, 1920, 1080});
    return mainWindow;
}

Interface* GetCOREInterface() {
    static Interface core;
    return &core;
}

int GetTicksPerFrame() { return host_state().ticksPerFrame; }

void SetTicksPerFrame(int ticks) { host_state().ticksPerFrame = ticks; }

BOOL Animating() { return host_state().animating; }

void AnimateOn() {
    hoststub::record("AnimateOn");
    host_state().animating = TRUE;
}

void AnimateOff() {
    hoststub::record("AnimateOff");
    host_state().animating = FALSE;
}
