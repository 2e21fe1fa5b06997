#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "win32/errors.h"
#include "win32/text.h"
#include "window_objects.h"

namespace win32stub {
namespace {

std::mutex live_mutex;
std::unordered_set<const Window*> live_windows;
std::vector<std::unique_ptr<Window>> frames;  // under live_mutex

void unregister(const Window* window) {
    for (auto& child : window->children)
        unregister(child.get());
    std::lock_guard lock(live_mutex);
    live_windows.erase(window);
}

thread_local HWND focus_window = nullptr;
thread_local int cursor_display_count = 0;

struct Posted {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
thread_local std::deque<Posted> posted;

LRESULT control_message(Window* control, UINT message, WPARAM wParam, LPARAM lParam);

POINT client_origin(const Window* window) {
    if (window->is_top_level())
        return {window->rect.left, window->rect.top};
    POINT origin = client_origin(window->parent);
    return {origin.x + window->rect.left, origin.y + window->rect.top};
}

}  // namespace

std::unique_ptr<Window> make_window(Window* parent) {
    auto window = std::make_unique<Window>();
    window->parent = parent;
    std::lock_guard lock(live_mutex);
    live_windows.insert(window.get());
    return window;
}

void destroy_window(std::unique_ptr<Window> window) {
    unregister(window.get());
    // A later window may reuse the address: nothing addressed to this one may reach it.
    auto gone = [&](HWND hwnd) {
        if (hwnd == window->handle())
            return true;
        for (auto& child : window->children)
            if (hwnd == child->handle())
                return true;
        return false;
    };
    if (gone(focus_window))
        focus_window = nullptr;
    std::erase_if(posted, [&](const Posted& message) { return gone(message.window); });
}

void forget_posted_messages() {
    posted.clear();
}

void deliver_posted_messages(const std::function<bool()>& stop) {
    while (!posted.empty()) {
        Posted message = posted.front();
        posted.pop_front();
        SendMessageW(message.window, message.message, message.wParam, message.lParam);
        if (stop && stop())
            return;
    }
}

Window* window_from_handle(HWND hwnd) {
    auto* window = reinterpret_cast<Window*>(hwnd);
    std::lock_guard lock(live_mutex);
    if (!live_windows.contains(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return window;
}

Window* find_control(Window* dialog, int id) {
    for (auto& child : dialog->children)
        if (child->id == id)
            return child.get();
    return nullptr;
}

int cursor_count_of_thread() {
    return cursor_display_count;
}

namespace {

// Copies at most capacity - 1 units and a terminator; answers the units copied.
int copy_cut(const std::u16string& text, LPWSTR buffer, std::size_t capacity) {
    if (!buffer || capacity == 0)
        return 0;
    std::size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = u'\0';
    return static_cast<int>(n);
}

LRESULT copy_text(const std::u16string& text, LPARAM buffer) {
    auto* out = reinterpret_cast<LPWSTR>(buffer);
    if (!out)
        return LB_ERR;
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = u'\0';
    return static_cast<LRESULT>(text.size());
}

bool equal_ignoring_case(const std::u16string& a, LPCWSTR b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (towlower(a[i]) != towlower(b[i]))
            return false;
    return i == a.size() && !b[i];
}

void select_item(Window* box, int row) {
    box->selection = row;
    if (box->class_name == u"ComboBox")  // a drop-down list shows its selection
        box->text = row >= 0 ? box->items[row] : std::u16string();
}

// List box and combo box messages (unsorted boxes). Both answer LB_ERR (== CB_ERR) for a row that does not
// exist.
LRESULT item_message(Window* box, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool combo = box->class_name == u"ComboBox";
    const auto count = static_cast<int>(box->items.size());
    const auto row = static_cast<int>(static_cast<LONG_PTR>(wParam));
    auto is = [combo, message](UINT list, UINT combo_message) { return message == (combo ? combo_message : list); };
    if (is(LB_ADDSTRING, CB_ADDSTRING)) {
        box->items.emplace_back(lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"");
        return count;
    }
    if (is(LB_RESETCONTENT, CB_RESETCONTENT)) {
        box->items.clear();
        select_item(box, -1);
        return 0;
    }
    if (is(LB_GETCOUNT, CB_GETCOUNT))
        return count;
    if (is(LB_GETCURSEL, CB_GETCURSEL))
        return box->selection;
    if (is(LB_SETCURSEL, CB_SETCURSEL)) {
        // -1 and a row out of range both clear the selection and answer LB_ERR.
        select_item(box, row >= 0 && row < count ? row : -1);
        return row >= 0 && row < count ? row : LB_ERR;
    }
    if (is(LB_GETTEXT, CB_GETLBTEXT))
        return row >= 0 && row < count ? copy_text(box->items[row], lParam) : LB_ERR;
    if (is(LB_GETTEXTLEN, CB_GETLBTEXTLEN))
        return row >= 0 && row < count ? static_cast<LRESULT>(box->items[row].size()) : LB_ERR;
    if (combo && message == CB_FINDSTRINGEXACT && lParam) {
        // Searches after row `wParam` (from the top for -1), wrapping around, ignoring case.
        const int start = row >= 0 && row < count ? row + 1 : 0;
        for (int i = 0; i < count; ++i) {
            const int candidate = (start + i) % count;
            if (equal_ignoring_case(box->items[candidate], reinterpret_cast<LPCWSTR>(lParam)))
                return candidate;
        }
        return CB_ERR;
    }
    return 0;
}

bool is_item_box(const Window* control) {
    return control->class_name == u"ListBox" || control->class_name == u"ComboBox";
}

LRESULT control_message(Window* control, UINT message, WPARAM wParam, LPARAM lParam) {
    constexpr UINT first_combo_message = 0x0140, last_list_message = 0x01AF;
    if (is_item_box(control) && message >= first_combo_message && message <= last_list_message)
        return item_message(control, message, wParam, lParam);
    switch (message) {
    case BM_GETCHECK:
        return control->check;
    case BM_SETCHECK:
        control->check = static_cast<UINT>(wParam);
        return 0;
    case BM_CLICK: {
        if (control->style & WS_DISABLED)
            return 0;
        if ((control->style & BS_TYPEMASK) == BS_AUTOCHECKBOX)
            control->check = control->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        Window* dialog = control->parent;
        if (dialog && dialog->procedure)
            dialog->procedure(dialog->handle(), WM_COMMAND,
                              MAKEWPARAM(static_cast<WORD>(control->id), BN_CLICKED),
                              reinterpret_cast<LPARAM>(control->handle()));
        return 0;
    }
    case WM_SETTEXT:
        control->text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
        return TRUE;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(control->text.size());
    case WM_GETTEXT:
        return copy_cut(control->text, reinterpret_cast<LPWSTR>(lParam), wParam);
    default:
        return 0;
    }
}

}  // namespace
}  // namespace win32stub

using win32stub::Window;
using win32stub::window_from_handle;

extern "C" BOOL IsWindow(HWND hwnd) {
    return window_from_handle(hwnd) ? TRUE : FALSE;
}

extern "C" HWND GetParent(HWND hwnd) {
    Window* window = window_from_handle(hwnd);
    if (!window)
        return nullptr;
    if (window->parent)
        return window->parent->handle();
    // A top-level window's parent is its owner, while that lives.
    return window->owner && window_from_handle(window->owner) ? window->owner : nullptr;
}

namespace {

// The window's data slot `index`, or null with the error set.
LONG_PTR* window_slot(HWND hwnd, int index) {
    Window* window = window_from_handle(hwnd);
    if (window && index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_INDEX);
        return nullptr;
    }
    return window ? &window->user_data : nullptr;
}

}  // namespace

extern "C" LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    LONG_PTR* slot = window_slot(hwnd, index);
    return slot ? std::exchange(*slot, value) : 0;
}

extern "C" LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    LONG_PTR* slot = window_slot(hwnd, index);
    return slot ? *slot : 0;
}

extern "C" HWND GetDlgItem(HWND dialog, int id) {
    Window* window = window_from_handle(dialog);
    if (!window)
        return nullptr;
    if (Window* control = win32stub::find_control(window, id))
        return control->handle();
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

extern "C" int GetDlgCtrlID(HWND hwnd) {
    Window* window = window_from_handle(hwnd);
    return window && !window->is_dialog() ? window->id : 0;
}

extern "C" BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM param) {
    Window* window = window_from_handle(parent);
    if (!window || !callback)
        return FALSE;
    std::vector<HWND> handles;
    for (auto& child : window->children)
        handles.push_back(child->handle());
    for (HWND child : handles)
        if (!callback(child, param))
            break;
    return TRUE;
}

extern "C" LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = window_from_handle(hwnd);
    if (!window)
        return 0;
    if (window->is_dialog()) {
        if (message == WM_SETTEXT) {
            window->text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
            return TRUE;
        }
        LRESULT result = window->procedure ? window->procedure(hwnd, message, wParam, lParam) : 0;
        // The default dialog procedure turns an unhandled close into Cancel.
        if (message == WM_CLOSE && !result) {
            HWND cancel = nullptr;
            if (Window* button = win32stub::find_control(window, IDCANCEL))
                cancel = button->handle();
            SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        }
        return result;
    }
    return win32stub::control_message(window, message, wParam, lParam);
}

extern "C" BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window_from_handle(hwnd))
        return FALSE;
    win32stub::posted.push_back({hwnd, message, wParam, lParam});
    return TRUE;
}

extern "C" BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* window = window_from_handle(hwnd);
    if (!window)
        return FALSE;
    const BOOL was_disabled = (window->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        window->style &= ~WS_DISABLED;
    else
        window->style |= WS_DISABLED;
    return was_disabled;
}

extern "C" BOOL IsWindowEnabled(HWND hwnd) {
    Window* window = window_from_handle(hwnd);
    return window && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

extern "C" int GetClassNameW(HWND hwnd, LPWSTR buffer, int capacity) {
    Window* window = window_from_handle(hwnd);
    return window && capacity > 0 ? win32stub::copy_cut(window->class_name, buffer, capacity) : 0;
}

extern "C" BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowTextW(control, text) : FALSE;
}

extern "C" UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        if (buffer && capacity > 0)
            buffer[0] = u'\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(control, buffer, capacity));
}

std::shared_ptr<void> win32stub::window_class_data(HWND hwnd) {
    Window* window = window_from_handle(hwnd);
    return window ? window->class_data : nullptr;
}

BOOL win32stub::set_window_class_data(HWND hwnd, std::shared_ptr<void> data) {
    Window* window = window_from_handle(hwnd);
    if (!window)
        return FALSE;
    window->class_data = std::move(data);
    return TRUE;
}

extern "C" LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SendMessageW(control, message, wParam, lParam) : 0;
}

extern "C" BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return FALSE;
    SendMessageW(control, BM_SETCHECK, check, 0);
    return TRUE;
}

extern "C" UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return control ? static_cast<UINT>(SendMessageW(control, BM_GETCHECK, 0, 0)) : 0;
}

extern "C" BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    Window* window = window_from_handle(hwnd);
    if (!window)
        return FALSE;
    window->text = text ? std::u16string(text) : std::u16string();
    return TRUE;
}

extern "C" int GetWindowTextLengthW(HWND hwnd) {
    Window* window = window_from_handle(hwnd);
    return window ? static_cast<int>(window->text.size()) : 0;
}

extern "C" int GetWindowTextW(HWND hwnd, LPWSTR buffer, int capacity) {
    Window* window = window_from_handle(hwnd);
    return window && capacity > 0 ? win32stub::copy_cut(window->text, buffer, capacity) : 0;
}

extern "C" BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    Window* window = window_from_handle(hwnd);
    if (!window || !rect)
        return FALSE;
    *rect = {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
    return TRUE;
}

extern "C" BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    Window* window = window_from_handle(hwnd);
    if (!window || !rect)
        return FALSE;
    POINT origin = win32stub::client_origin(window);
    *rect = {origin.x, origin.y, origin.x + window->rect.right - window->rect.left,
             origin.y + window->rect.bottom - window->rect.top};
    return TRUE;
}

extern "C" BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    Window* window = window_from_handle(hwnd);
    if (!window)
        return FALSE;
    window->rect = {x, y, x + width, y + height};
    return TRUE;
}

extern "C" int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT offset{0, 0};
    if (from) {
        Window* window = window_from_handle(from);
        if (!window)
            return 0;
        POINT origin = win32stub::client_origin(window);
        offset.x += origin.x;
        offset.y += origin.y;
    }
    if (to) {
        Window* window = window_from_handle(to);
        if (!window)
            return 0;
        POINT origin = win32stub::client_origin(window);
        offset.x -= origin.x;
        offset.y -= origin.y;
    }
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += offset.x;
        points[i].y += offset.y;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(MAKELPARAM(static_cast<WORD>(offset.x), static_cast<WORD>(offset.y)));
}

extern "C" BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    if (!window_from_handle(hwnd) || !point)
        return FALSE;
    MapWindowPoints(nullptr, hwnd, point, 1);
    return TRUE;
}

HWND win32stub::create_frame_window(std::u16string_view title, const RECT& rect) {
    auto frame = make_window(nullptr);
    frame->frame = true;
    frame->text = title;
    frame->rect = rect;
    HWND handle = frame->handle();
    std::lock_guard lock(live_mutex);
    frames.push_back(std::move(frame));
    return handle;
}

extern "C" HWND SetFocus(HWND hwnd) {
    if (hwnd && !window_from_handle(hwnd))
        return nullptr;
    HWND previous = win32stub::focus_window;
    win32stub::focus_window = hwnd;
    return previous;
}

extern "C" HWND GetFocus() {
    return win32stub::focus_window;
}

extern "C" int ShowCursor(BOOL show) {
    return show ? ++win32stub::cursor_display_count : --win32stub::cursor_display_count;
}
