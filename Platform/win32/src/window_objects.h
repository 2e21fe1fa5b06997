// Window objects behind HWNDs. A dialog owns its controls; handles are checked against the live set.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win32/dialogs.h"
#include "win32/window.h"

namespace win32stub {

struct Window {
    Window* parent = nullptr;
    std::vector<std::unique_ptr<Window>> children;
    std::u16string class_name;
    DWORD style = 0;
    DWORD ex_style = 0;
    int id = 0;
    std::u16string text;
    RECT rect{};  // screen coordinates for a dialog, the parent's client coordinates for a control
    UINT check = BST_UNCHECKED;
    std::vector<std::u16string> items;  // list and combo boxes
    int selection = -1;
    std::shared_ptr<void> class_data;   // state of a control class the stand-in does not know
    LONG_PTR user_data = 0;
    HWND owner = nullptr;  // top-level windows; checked for liveness on use
    bool frame = false;    // the program's main window: top-level, no procedure, never destroyed
    // Dialogs only.
    DLGPROC procedure = nullptr;
    bool ended = false;
    INT_PTR result = 0;

    bool is_top_level() const { return parent == nullptr; }
    bool is_dialog() const { return parent == nullptr && !frame; }
    HWND handle() { return reinterpret_cast<HWND>(this); }
};

std::unique_ptr<Window> make_window(Window* parent);
// Unregisters the window and its children; their handles become stale.
void destroy_window(std::unique_ptr<Window> window);
// The live window behind a handle, or null with ERROR_INVALID_WINDOW_HANDLE.
Window* window_from_handle(HWND hwnd);
Window* find_control(Window* dialog, int id);
// The calling thread's cursor display count.
int cursor_count_of_thread();
// Delivers the thread's posted messages in order (those of windows destroyed meanwhile are dropped) until none
// is left or `stop` answers true after a delivery.
void deliver_posted_messages(const std::function<bool()>& stop = {});
void forget_posted_messages();

}  // namespace win32stub
