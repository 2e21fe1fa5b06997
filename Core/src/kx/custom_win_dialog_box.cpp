/*
 * Builds modal dialogs from an extended dialog template assembled in memory. build() writes the
 * header and font, each add_* call appends a DWORD-aligned item and raises the item count in the
 * header, and run() hands the bytes to DialogBoxIndirectParamW. dialog_procedure finds its builder
 * through a lock-guarded map from window handle to builder, which WM_INITDIALOG fills and end()
 * empties, and uses it to preset checkboxes, scale children on resize and dispatch buttons.
 * Helpers measure the screen in dialog units to centre windows, and they assemble the message,
 * help and assertion windows from these parts.
 */
#include "kx/custom_win_dialog_box.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "kx/critical_section.h"
#include "win32/message_box.h"
#include "win32/window.h"

namespace kx {
namespace {

// Function-local statics are built on first use, so the lock and the map exist before any dialog
// procedure touches them.
CriticalSection& windows_lock() {
    static CriticalSection lock;
    return lock;
}

kx::unordered_map<HWND, CustomWinDialogBox*>& windows() {
    static kx::unordered_map<HWND, CustomWinDialogBox*> map;
    return map;
}

// Null for a window that is not yet registered or has already ended; the procedure then answers
// FALSE.
CustomWinDialogBox* builder_of(HWND dialog) {
    std::lock_guard lock(windows_lock());
    auto found = windows().find(dialog);
    return found == windows().end() ? nullptr : found->second;
}

// EnumChildWindows callback: it maps each child's screen rectangle, as its two POINTs, into the
// parent's client coordinates and records it. Returning TRUE continues the enumeration.
BOOL record_child(HWND child, LPARAM param) {
    auto* children = reinterpret_cast<kx::vector<std::pair<HWND, RECT>>*>(param);
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    children->push_back({child, rect});
    return TRUE;
}

}  // namespace

INT_PTR dialog_procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // lParam is the builder that run() passed in; registering it here comes before every later
    // lookup by builder_of().
    if (message == WM_INITDIALOG) {
        auto* builder = reinterpret_cast<CustomWinDialogBox*>(lParam);
        {
            std::lock_guard lock(windows_lock());
            windows()[dialog] = builder;
        }
        // Checkboxes whose target is true start checked; checkboxes with a null target stay
        // unchecked.
        for (const auto& [id, value] : builder->checkboxes_)
            if (value && *value)
                CheckDlgButton(dialog, id, BST_CHECKED);
        if (builder->beep_)
            MessageBeep(builder->beep_type_);
        SetFocus(dialog);
        ShowCursor(TRUE);
        // The client size and child rectangles recorded now are the base from which WM_SIZE
        // scales.
        GetClientRect(dialog, &builder->client_);
        kx::vector<std::pair<HWND, RECT>> children;
        EnumChildWindows(dialog, record_child, reinterpret_cast<LPARAM>(&children));
        for (const auto& [window, rect] : children)
            builder->children_.push_back({window, rect});
        return TRUE;
    }
    CustomWinDialogBox* builder = builder_of(dialog);
    if (!builder)
        return FALSE;
    switch (message) {
    case WM_SIZE: {
        // Each child is scaled by new over recorded size: with an old width of 200 and a new one
        // of 300, a child spanning 20..60 moves to 30..90. The recorded rectangles never change,
        // so each resize starts from the originals.
        long width = LOWORD(lParam), height = HIWORD(lParam);
        long old_width = builder->client_.right - builder->client_.left;
        long old_height = builder->client_.bottom - builder->client_.top;
        // A zero recorded size would divide by zero, so nothing is moved.
        if (old_width <= 0 || old_height <= 0)
            return 0;
        for (const auto& child : builder->children_) {
            long left = child.rect.left * width / old_width, right = child.rect.right * width / old_width;
            long top = child.rect.top * height / old_height, bottom = child.rect.bottom * height / old_height;
            MoveWindow(child.window, left, top, right - left, bottom - top, TRUE);
        }
        return 0;
    }
    case WM_COMMAND: {
        WORD id = LOWORD(wParam);
        // IDCANCEL ends the dialog only when cancel is allowed, and the message is consumed either
        // way.
        if (id == IDCANCEL) {
            if (!builder->cancel_forbidden_)
                builder->end(dialog, IDCANCEL);
            return TRUE;
        }
        if (auto handler = builder->handlers_.find(id); handler != builder->handlers_.end()) {
            // An empty handler, or one that returns true, ends the dialog with the button's id; a
            // handler that returns false keeps it open.
            CustomWinDialogBox::Handler action = handler->second;
            if (!action || action())
                builder->end(dialog, id);
            return TRUE;
        }
        // A click writes the box's new state through the stored pointer, so the caller's bool
        // matches the box when run() returns.
        if (auto box = builder->checkboxes_.find(id); box != builder->checkboxes_.end() && HIWORD(wParam) == BN_CLICKED) {
            if (box->second)
                *box->second = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
            return TRUE;
        }
        return 0;
    }
    default:
        return FALSE;
    }
}

// Balances ShowCursor(TRUE) from WM_INITDIALOG, makes id the result of run(), and unregisters the
// window so later messages find no builder.
void CustomWinDialogBox::end(HWND dialog, INT_PTR id) {
    ShowCursor(FALSE);
    EndDialog(dialog, id);
    std::lock_guard lock(windows_lock());
    windows().erase(dialog);
}

// Appends the value's bytes in native order, copying through a byte array so nothing is stored
// into the vector as T.
template <class T>
void CustomWinDialogBox::put(T value) {
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    template_.insert(template_.end(), raw, raw + sizeof(T));
}

// Writes the UTF-16 units and then a zero terminator, the string form the template uses.
void CustomWinDialogBox::put_text(std::u16string_view text) {
    for (char16_t unit : text)
        put<char16_t>(unit);
    put<char16_t>(0);
}

std::unique_ptr<CustomWinDialogBox> CustomWinDialogBox::build(std::u16string_view title, short x, short y,
                                                              short width, short height, bool without_system_menu,
                                                              UINT beep_type, bool beep, bool hidden) {
    // The screen DC is kept for the box's lifetime and released by the destructor; LOGPIXELSY is
    // read from it below.
    HDC screen = GetDC(nullptr);
    if (!screen)
        return nullptr;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // The message font from the non-client metrics becomes the dialog font; on failure the DC is
    // released here because no box owns it yet.
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        ReleaseDC(nullptr, screen);
        return nullptr;
    }
    std::unique_ptr<CustomWinDialogBox> box(new CustomWinDialogBox());
    box->screen_ = screen;
    box->cancel_forbidden_ = without_system_menu;
    box->x_ = x;
    box->y_ = y;
    box->width_ = width;
    box->height_ = height;
    box->beep_ = beep;
    box->beep_type_ = beep_type;

    DWORD style = WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME | DS_SETFONT;
    if (!hidden)
        style |= WS_VISIBLE | DS_SETFOREGROUND;
    if (!without_system_menu)
        style |= WS_SYSMENU;
    // Extended template header: version 1, signature 0xFFFF, help id, extended style and style,
    // then the item count. Its offset is remembered so add_control can raise it.
    box->put<WORD>(1);
    box->put<WORD>(0xFFFF);
    box->put<DWORD>(0);
    box->put<DWORD>(WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE);
    box->put<DWORD>(style);
    box->count_position_ = box->template_.size();
    box->put<WORD>(0);
    box->put<short>(x);
    box->put<short>(y);
    box->put<short>(width);
    box->put<short>(height);
    // No menu and the default dialog class.
    box->put<WORD>(0);
    box->put<WORD>(0);
    box->put_text(title);
    const LOGFONTW& font = metrics.lfMessageFont;
    // A negative lfHeight is a character height in pixels; MulDiv turns it into points at the
    // screen's DPI, e.g. -12 at 96 DPI gives -9, stored as 9.
    LONG points = font.lfHeight < 0 ? MulDiv(font.lfHeight, 72, GetDeviceCaps(screen, LOGPIXELSY)) : font.lfHeight;
    box->put<WORD>(static_cast<WORD>(points < 0 ? -points : points));
    box->put<WORD>(static_cast<WORD>(font.lfWeight));
    box->put<BYTE>(font.lfItalic);
    box->put<BYTE>(font.lfCharSet);
    box->put_text(font.lfFaceName);
    return box;
}

CustomWinDialogBox::~CustomWinDialogBox() {
    if (screen_)
        ReleaseDC(nullptr, screen_);
}

void CustomWinDialogBox::add_control(DWORD style, short x, short y, short width, short height, DWORD id,
                                     WORD class_atom, std::u16string_view text) {
    // Each item must start on a DWORD boundary, so the template is first padded with zero bytes.
    while (template_.size() % 4)
        template_.push_back(0);
    put<DWORD>(0);
    put<DWORD>(0);
    put<DWORD>(style);
    // Negative coordinates count back from the dialog's right or bottom edge: x = -40 in a dialog
    // 200 wide becomes 160.
    put<short>(x < 0 ? static_cast<short>(width_ + x) : x);
    put<short>(y < 0 ? static_cast<short>(height_ + y) : y);
    put<short>(width);
    put<short>(height);
    put<DWORD>(id);
    // 0xFFFF followed by an atom names a predefined control class in place of a class string.
    put<WORD>(0xFFFF);
    put<WORD>(class_atom);
    put_text(with_crlf(text));
    // No creation data for the item.
    put<WORD>(0);
    // The item count in the header is read, incremented and written back in place.
    WORD count;
    std::memcpy(&count, template_.data() + count_position_, sizeof count);
    ++count;
    std::memcpy(template_.data() + count_position_, &count, sizeof count);
}

void CustomWinDialogBox::add_button(short x, short y, short width, short height, WORD id, std::u16string_view text,
                                    bool tab_stop, Handler handler, bool first_of_group, bool is_default) {
    // first_of_group also adds WS_TABSTOP, so the first control of a group can always be reached
    // with Tab.
    DWORD style = WS_CHILD | WS_VISIBLE | (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (tab_stop)
        style |= WS_TABSTOP;
    if (first_of_group)
        style |= WS_GROUP | WS_TABSTOP;
    // Storing the handler by id, even when it is empty, is what makes WM_COMMAND treat this id as
    // a button that may end the dialog.
    handlers_[id] = std::move(handler);
    add_control(style, x, y, width, height, id, DIALOG_CLASS_BUTTON, text);
}

void CustomWinDialogBox::add_checkbox(short x, short y, short width, short height, WORD id, bool* value,
                                      std::u16string_view text, bool tab_stop, bool first_of_group) {
    DWORD style = WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX;
    if (tab_stop)
        style |= WS_TABSTOP;
    if (first_of_group)
        style |= WS_GROUP | WS_TABSTOP;
    // A null pointer is accepted: the box then works, but its state is neither preset nor
    // reported.
    checkboxes_[id] = value;
    add_control(style, x, y, width, height, id, DIALOG_CLASS_BUTTON, text);
}

void CustomWinDialogBox::add_text(short x, short y, short width, short height, std::u16string_view text,
                                  bool as_edit) {
    // The edit form is a read-only multiline box that scrolls vertically; the static form is
    // centred text. Both use id 0xFFFFFFFF.
    if (as_edit)
        add_control(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_GROUP | WS_TABSTOP | ES_MULTILINE |
                        ES_AUTOVSCROLL | ES_READONLY,
                    x, y, width, height, 0xFFFFFFFF, DIALOG_CLASS_EDIT, text);
    else
        add_control(WS_CHILD | WS_VISIBLE | SS_CENTER, x, y, width, height, 0xFFFFFFFF, DIALOG_CLASS_STATIC, text);
}

INT_PTR CustomWinDialogBox::run() {
    // children_ is cleared so that each run records the new window's children afresh; the result
    // is the id passed to end() or DialogBoxIndirectParamW's own failure value.
    children_.clear();
    return DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(template_.data()), nullptr,
                                   dialog_procedure, reinterpret_cast<LPARAM>(this));
}

// A lone \n becomes \r\n, which multiline edit controls need for line breaks, while existing \r\n
// pairs stay: "a\nb" becomes "a\r\nb".
std::u16string with_crlf(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            out.push_back(u'\r');
        out.push_back(text[i]);
    }
    return out;
}

namespace {

// Dialog units per pixel across and down: a dialog unit is not square.
struct UnitsPerPixel {
    double across = 0.0;
    double down = 0.0;
};

// MapDialogRect turns 1000 by 1000 dialog units into pixels for the dialog's font, and 1000
// divided by the result gives units per pixel, e.g. 1750 pixels across gives about 0.571.
INT_PTR measure_procedure(HWND dialog, UINT message, WPARAM, LPARAM parameter) {
    if (message != WM_INITDIALOG)
        return FALSE;
    RECT rect{0, 0, 1000, 1000};
    MapDialogRect(dialog, &rect);
    auto* units = reinterpret_cast<UnitsPerPixel*>(parameter);
    units->across = rect.right > 0 ? 1000.0 / rect.right : 0.0;
    units->down = rect.bottom > 0 ? 1000.0 / rect.bottom : 0.0;
    EndDialog(dialog, IDOK);
    return TRUE;
}

}  // namespace

std::optional<DialogUnits> screen_in_dialog_units() {
    // A hidden 1 by 1 dialog with the same font as the real ones, opened only to be measured; it
    // ends itself in WM_INITDIALOG.
    auto probe = CustomWinDialogBox::build(u"", 1, 1, 1, 1, false, 0, false, true);
    if (!probe)
        return std::nullopt;
    UnitsPerPixel units;
    if (DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(probe->template_bytes().data()), nullptr,
                                measure_procedure, reinterpret_cast<LPARAM>(&units)) != IDOK ||
        units.across <= 0.0 || units.down <= 0.0)
        return std::nullopt;
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // Screen pixels times units per pixel give the screen's size in dialog units, rounded.
    return DialogUnits{static_cast<short>(std::lround(width * units.across)),
                       static_cast<short>(std::lround(height * units.down))};
}

DialogRect centred_rect(double width_fraction, double height_fraction) {
    auto screen = screen_in_dialog_units();
    if (!screen)
        return {0, 0, 0, 0};
    // The fractions set the size, and half the remaining space on each side centres the window: a
    // screen 600 units wide at 0.5 gives width 300 at x 150. A failed measurement gives an
    // all-zero rectangle.
    auto width = static_cast<short>(screen->width * width_fraction);
    auto height = static_cast<short>(screen->height * height_fraction);
    return {static_cast<short>((screen->width - width) / 2), static_cast<short>((screen->height - height) / 2), width,
            height};
}

std::unique_ptr<CustomWinDialogBox> make_message_window(std::u16string_view title, double width_fraction,
                                                        double height_fraction, std::u16string_view text,
                                                        const kx::vector<MessageButton>& buttons,
                                                        std::optional<std::u16string_view> footer,
                                                        bool without_system_menu) {
    DialogRect rect = centred_rect(width_fraction, height_fraction);
    auto box = CustomWinDialogBox::build(title, rect.x, rect.y, rect.width, rect.height, without_system_menu, 0,
                                         false, false);
    if (!box)
        return nullptr;
    const short w = rect.width, h = rect.height;
    const auto n = static_cast<int>(buttons.size());
    for (int i = 0; i < n; ++i) {
        const auto& button = buttons[i];
        // Button centres divide the width evenly: three buttons in a window 400 wide are centred
        // at 100, 200 and 300. The first button starts the tab group.
        auto centre = static_cast<short>((i + 1) * w / (n + 1));
        box->add_button(static_cast<short>(centre - button.width / 2), static_cast<short>(h - 21), button.width, 14,
                        button.id, button.text, button.tab_stop, button.handler, i == 0, button.is_default);
    }
    // The text fills the area above the button row, which keeps 35 units free, and loses 21 more
    // units when a footer sits between them.
    box->add_text(7, 7, static_cast<short>(w - 14), static_cast<short>(h - 35 - (footer ? 21 : 0)), text, true);
    if (footer)
        box->add_text(7, static_cast<short>(h - 42), static_cast<short>(w - 14), 14, *footer, false);
    return box;
}

namespace {

constexpr std::u16string_view help_text =
    u"This window appears when the condition of an assertion macro is false: the program has reached a state "
    u"its authors believed impossible. Please report it, with the text above, even when ignoring it seems to do "
    u"no harm.\n\n"
    u"Abort (the default button) stops the program at once through abort(). Unsaved work is lost.\n\n"
    u"Retry (Debug break) breaks into the debugger. When no debugger is attached, just-in-time debugging is "
    u"started first; if it does not start, enable native just-in-time debugging in your debugger's options. The "
    u"program then breaks at the assertion, and continuing from the debugger goes on after it.\n\n"
    u"Ignore goes on once. With checkboxes ticked it also creates a skip rule: later assertions whose checked "
    u"fields are equal to this one's are skipped without a window for the rest of the session. For example, "
    u"\"Line and file\" skips this very assertion from now on; \"Function\" skips every assertion in this "
    u"function, in any file; both together skip only this assertion when it comes from this function. "
    u"\"Message\" and \"Callstack\" compare the assertion's message and its call stack.\n\n"
    u"Help shows this text; the assertion window stays open.\n\n"
    u"Keyboard: Alt+A Abort, Alt+R Retry, Alt+I Ignore, Alt+H Help; Alt+L, Alt+F, Alt+M and Alt+C tick the "
    u"\"Line and file\", \"Function\", \"Message\" and \"Callstack\" checkboxes.";

}  // namespace

void show_assert_help() {
    kx::vector<MessageButton> buttons;
    buttons.push_back({u"&Ok", IDOK, true, 50, {}, true});
    // run() blocks until the help window is closed.
    if (auto box = make_message_window(u"Assertion window help", 0.5, 0.5, help_text, buttons))
        box->run();
}

std::unique_ptr<CustomWinDialogBox> makeAssertDialog(std::u16string_view title, std::u16string_view text,
                                                     bool* line_and_file, bool* function, bool* message,
                                                     bool* callstack) {
    DialogRect rect = centred_rect(0.5, 0.5);
    // Passing true forbids cancel, so neither Esc nor the close box dismisses the assertion
    // window; MB_ICONERROR is the beep played when it opens.
    auto box = CustomWinDialogBox::build(title, rect.x, rect.y, rect.width, rect.height, true, MB_ICONERROR, true,
                                         false);
    if (!box)
        return nullptr;
    const int w = rect.width;
    const auto h = rect.height;
    // Positions are sevenths of the width plus an offset: the 75-wide buttons are centred on 1/7,
    // 2/7, 3/7 and 6/7 (offset -37), and the label and checkboxes sit to the right of the third.
    auto at = [w](int sevenths, int offset) { return static_cast<short>(w * sevenths / 7 + offset); };
    const auto row = static_cast<short>(h - 21);
    box->add_button(at(1, -37), row, 75, 14, IDABORT, u"&Abort", true, {}, true, true);
    box->add_button(at(2, -37), row, 75, 14, IDRETRY, u"&Retry (Debug break)", true, {}, false, false);
    box->add_button(at(3, -37), row, 75, 14, IDIGNORE, u"&Ignore", true, {}, false, false);
    box->add_text(at(3, 38), row, 30, 30, u"with same", false);
    box->add_checkbox(at(3, 68), static_cast<short>(h - 22), 50, 8, 1001, line_and_file, u"&Line and file", true,
                      false);
    box->add_checkbox(at(3, 68), static_cast<short>(h - 14), 50, 8, 1002, function, u"&Function", true, false);
    // The Message and Callstack boxes appear only when the caller passes somewhere to store their
    // state.
    if (message)
        box->add_checkbox(at(3, 118), static_cast<short>(h - 22), 50, 8, 1003, message, u"&Message", true, false);
    if (callstack)
        box->add_checkbox(at(3, 118), static_cast<short>(h - 14), 50, 8, 1004, callstack, u"&Callstack", true,
                          false);
    box->add_button(at(6, -37), row, 75, 14, IDHELP, u"&Help", true,
                    [] {
                        show_assert_help();
                        return false;
                    },
                    false, false);
    box->add_text(7, 7, static_cast<short>(w - 14), static_cast<short>(h - 35), text, true);
    return box;
}

}  // namespace kx
