// The core interface: the running host as a plug-in sees it (scene root, file path, time, folders, progress and
// cancel, selection). One per process, from GetCOREInterface; never null. Host user-interface thread only.
#pragma once

#include "host/node.h"
#include "host/rollup.h"
#include "host/track_view.h"

// Host folders by id; GetDir gives them in drive form ("C:\...").
inline constexpr int APP_HELP_DIR = 4;
inline constexpr int APP_PLUGCFG_DIR = 9;
inline constexpr int APP_ICONS_DIR = 30;

class QMainWindow;
class RedrawViewsCallback;
class ViewExp;

using ProgressFn = DWORD (*)(LPVOID arg);

class HOSTSTUB_API Interface {
public:
    INode* GetRootNode();
    // The scene file's path in drive form; empty for an unsaved scene.
    const MSTR& GetCurFilePath();

    TimeValue GetTime();
    void SetTime(TimeValue t, BOOL redraw = TRUE);

    // The folder of that id; an empty text for an id the host does not know.
    const MCHAR* GetDir(int which);

    // Starts a progress display; the host runs `fn(arg)` when given one.
    BOOL ProgressStart(const MCHAR* title, BOOL showBar, ProgressFn fn, LPVOID arg);
    void ProgressUpdate(int percent, BOOL showPercent = TRUE, const MCHAR* title = nullptr);
    void ProgressEnd();
    // The user's cancel request, polled by long operations.
    BOOL GetCancel();
    void SetCancel(BOOL on);

    // The scene's materials in creation order, rebuilt on each call.
    MtlBaseLib* GetSceneMtls();

    int GetSelNodeCount();
    INode* GetSelNode(int i);

    // Viewport and main window: host/viewport.h, host/qmax_main_window.h.
    void RegisterRedrawViewsCallback(RedrawViewsCallback* cb);
    ViewExp& GetActiveViewExp();
    QMainWindow* GetQmaxMainWindow();

    // The host's main window: one per process, 1920 x 1080 pixels at the screen's origin; an owner that the
    // dialog runtime accepts.
    HWND GetMAXHWnd();

    // A page of the command panel (host/rollup.h).
    HWND AddRollupPage(HINSTANCE instance, const MCHAR* dialogTemplate, DLGPROC procedure, const MCHAR* title,
                       LPARAM param = 0, DWORD flags = 0, int category = ROLLUP_CAT_STANDARD);
    void DeleteRollupPage(HWND page);

    // Fills `picks` with the user's picks; FALSE, and `picks` empty, when the user cancelled (host/track_view.h).
    BOOL TrackViewPickMultiDlg(HWND parent, std::vector<TrackViewPick>* picks, TrackViewFilter* filter = nullptr,
                               DWORD flags = 0);
};

HOSTSTUB_API Interface* GetCOREInterface();
HOSTSTUB_API int GetTicksPerFrame();
HOSTSTUB_API void SetTicksPerFrame(int ticks);
