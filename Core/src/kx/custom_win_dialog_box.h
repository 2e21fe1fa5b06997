// CustomWinDialogBox: builds an extended dialog template in memory and runs it modally with one shared dialog
// procedure that ends the dialog through button handlers, keeps bound checkboxes' bools up to date and rescales
// the controls when the window is resized. Sizes are dialog units. A builder is used on one thread; the
// window-to-builder map behind the procedure is shared and locked only around its own updates.
// On top: the assertion window, the message window and the assertion window's help.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kx/containers.h"
#include "win32/dialogs.h"
#include "win32/display.h"

namespace kx {

class CustomWinDialogBox {
public:
    // Returns true to end the dialog with the control's id.
    using Handler = std::function<bool()>;

    // Null when the screen's device context or the system metrics cannot be had. Without a system menu the
    // dialog also refuses Escape and the close command.
    static std::unique_ptr<CustomWinDialogBox> build(std::u16string_view title, short x, short y, short width,
                                                     short height, bool without_system_menu, UINT beep_type,
                                                     bool beep, bool hidden);
    ~CustomWinDialogBox();
    CustomWinDialogBox(const CustomWinDialogBox&) = delete;
    CustomWinDialogBox& operator=(const CustomWinDialogBox&) = delete;

    // A negative x or y counts from the dialog's width or height.
    void add_button(short x, short y, short width, short height, WORD id, std::u16string_view text, bool tab_stop,
                    Handler handler, bool first_of_group, bool is_default);
    void add_checkbox(short x, short y, short width, short height, WORD id, bool* value, std::u16string_view text,
                      bool tab_stop, bool first_of_group);
    void add_text(short x, short y, short width, short height, std::u16string_view text, bool as_edit);

    // The id the dialog ended with.
    INT_PTR run();

    const kx::vector<std::uint8_t>& template_bytes() const { return template_; }
    short width() const { return width_; }
    short height() const { return height_; }

private:
    CustomWinDialogBox() = default;
    friend INT_PTR dialog_procedure(HWND, UINT, WPARAM, LPARAM);

    template <class T>
    void put(T value);
    void put_text(std::u16string_view text);
    void add_control(DWORD style, short x, short y, short width, short height, DWORD id, WORD class_atom,
                     std::u16string_view text);
    void end(HWND dialog, INT_PTR id);

    struct Child {
        HWND window;
        RECT rect;
    };

    bool cancel_forbidden_ = false;
    short x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    kx::unordered_map<WORD, Handler> handlers_;
    kx::unordered_map<WORD, bool*> checkboxes_;
    kx::vector<std::uint8_t> template_;
    std::size_t count_position_ = 0;
    HDC screen_ = nullptr;
    bool beep_ = false;
    UINT beep_type_ = 0;
    kx::vector<Child> children_;
    RECT client_{};
};

struct DialogUnits {
    short width;
    short height;
};
// The screen's size in dialog units.
std::optional<DialogUnits> screen_in_dialog_units();

struct DialogRect {
    short x, y, width, height;
};
// A rectangle of the given share of the screen, centred; all zeros when the screen cannot be measured.
DialogRect centred_rect(double width_fraction, double height_fraction);

// Carriage return before every line feed that has none.
std::u16string with_crlf(std::u16string_view text);

struct MessageButton {
    std::u16string text;
    WORD id;
    bool is_default;
    short width;
    CustomWinDialogBox::Handler handler;
    bool tab_stop;
};
std::unique_ptr<CustomWinDialogBox> make_message_window(std::u16string_view title, double width_fraction,
                                                        double height_fraction, std::u16string_view text,
                                                        const kx::vector<MessageButton>& buttons,
                                                        std::optional<std::u16string_view> footer = {},
                                                        bool without_system_menu = false);

// The assertion window; `message` and `callstack` may be null, and their checkboxes are then left out.
std::unique_ptr<CustomWinDialogBox> makeAssertDialog(std::u16string_view title, std::u16string_view text,
                                                     bool* line_and_file, bool* function, bool* message,
                                                     bool* callstack);
// Shows the help of the assertion window.
void show_assert_help();

}  // namespace kx
