// Windows of the headless dialog runtime: geometry, text, check state, messages.
// A window handle stays valid from its creation by a dialog run until that run ends; a stale or foreign handle
// is answered with failure (FALSE, 0 or null) and ERROR_INVALID_WINDOW_HANDLE. Windows belong to the thread
// that runs their dialog.
#pragma once

#include <memory>
#include <string_view>

#include "win32/types.h"

using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

constexpr WORD LOWORD(DWORD_PTR value) {
    return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(DWORD_PTR value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_INVALID_INDEX = 1413;
inline constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;

// Window data slots of Get/SetWindowLongPtrW.
inline constexpr int GWLP_USERDATA = -21;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;

// Messages.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr WPARAM SIZE_RESTORED = 0;

// Button messages, notifications and states.
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD EN_CHANGE = 0x0300;

// List boxes and combo boxes (unsorted). A user's choice of a row reaches the dialog as LBN_SELCHANGE (from a
// list box with LBS_NOTIFY) or CBN_SELCHANGE; setting the selection by message notifies nobody. A drop-down
// list's window text is its selected row.
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
// Case-blind, from the row after wParam (the top for -1), wrapping around.
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;

using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

extern "C" {
WIN32STUB_API BOOL IsWindow(HWND hwnd);
// A control's dialog; a dialog's owner (null when it has none or the owner is gone).
WIN32STUB_API HWND GetParent(HWND hwnd);
// Only GWLP_USERDATA (0 until set); other slots fail with ERROR_INVALID_INDEX. Set returns the previous value.
WIN32STUB_API LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
WIN32STUB_API LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
WIN32STUB_API HWND GetDlgItem(HWND dialog, int id);
WIN32STUB_API int GetDlgCtrlID(HWND hwnd);
// Calls `callback` for each control of the dialog in template order until it returns FALSE.
WIN32STUB_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM param);

// Dialogs receive messages through their dialog procedure (an unhandled WM_CLOSE becomes WM_COMMAND IDCANCEL);
// controls answer the button, text, list and combo messages above.
WIN32STUB_API LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
WIN32STUB_API LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message for the window's thread; it is delivered once the message being handled (a scripted event
// of a dialog run, win32stub::testing::play_dialog_events) is done. Dropped when the window is destroyed first.
WIN32STUB_API BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Returns whether the window was disabled before. A disabled button ignores clicks.
WIN32STUB_API BOOL EnableWindow(HWND hwnd, BOOL enable);
WIN32STUB_API BOOL IsWindowEnabled(HWND hwnd);
WIN32STUB_API int GetClassNameW(HWND hwnd, LPWSTR buffer, int capacity);
WIN32STUB_API BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
WIN32STUB_API UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity);
WIN32STUB_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
WIN32STUB_API UINT IsDlgButtonChecked(HWND dialog, int id);
WIN32STUB_API BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
WIN32STUB_API int GetWindowTextLengthW(HWND hwnd);
WIN32STUB_API int GetWindowTextW(HWND hwnd, LPWSTR buffer, int capacity);

// Geometry in pixels. A dialog has no frame here: its window rectangle is its client area on the screen.
WIN32STUB_API BOOL GetClientRect(HWND hwnd, LPRECT rect);
WIN32STUB_API BOOL GetWindowRect(HWND hwnd, LPRECT rect);
WIN32STUB_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// A null `from` or `to` means the screen. Returns the offset packed as MAKELPARAM(dx, dy).
WIN32STUB_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
WIN32STUB_API BOOL ScreenToClient(HWND hwnd, LPPOINT point);

WIN32STUB_API HWND SetFocus(HWND hwnd);
WIN32STUB_API HWND GetFocus();
// Returns the new display count; the cursor shows while it is 0 or more.
WIN32STUB_API int ShowCursor(BOOL show);
}

namespace win32stub {

// A top-level window of the program itself (a host's main window): a valid owner and parent for dialogs, with
// text and geometry but no procedure. It lives until the process ends.
WIN32STUB_API HWND create_frame_window(std::u16string_view title, const RECT& rect);

// State that a control class of another layer (a host custom control) keeps with its window; it dies with the
// window. Null, or FALSE, for a window that is not live.
WIN32STUB_API std::shared_ptr<void> window_class_data(HWND hwnd);
WIN32STUB_API BOOL set_window_class_data(HWND hwnd, std::shared_ptr<void> data);

}  // namespace win32stub
