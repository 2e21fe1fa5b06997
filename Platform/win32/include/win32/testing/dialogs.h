// Test controls of the dialog runtime: scripts of user events, records of every dialog run, the template
// parser, and the screen's metrics.
//
// Each modal dialog that is still open after WM_INITDIALOG takes the oldest queued script (a dialog that ends during
// WM_INITDIALOG takes none). Its events are played in order until the dialog ends. When they run out, or when no
// script was queued, the dialog is answered: a click on its IDIGNORE button if it has one, else on its default
// push button, else Escape; a dialog still open after that is ended with IDCANCEL and marked `forced_end`.
// All functions are thread-safe; scripts are shared by every thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "win32/dialogs.h"
#include "win32/window.h"

namespace win32stub::testing {

struct DialogEvent {
    enum class Kind {
        click,   // BM_CLICK on control `id`: an auto checkbox toggles, the dialog gets WM_COMMAND BN_CLICKED
        tick,    // sets checkbox `id` to `checked` by clicking it when it differs
        text,    // sets control `id`'s text, the dialog gets WM_COMMAND EN_CHANGE
        resize,  // new client size `width` x `height` pixels, the dialog gets WM_SIZE
        close,   // Alt+F4 / the close command: WM_CLOSE, and unless handled WM_COMMAND IDCANCEL
        escape,  // the Escape key: WM_COMMAND IDCANCEL
        inspect, // calls `inspector` with the dialog's window
        select,  // picks row `row` of list or combo box `id`: LBN_SELCHANGE (with LBS_NOTIFY) or CBN_SELCHANGE
        double_click,  // a list box row: as select, then LBN_DBLCLK (with LBS_NOTIFY)
        custom,  // a user action of another layer's control: `action`; a text it answers is a problem
    };
    Kind kind = Kind::click;
    int id = 0;
    int row = 0;
    bool checked = false;
    std::u16string value;
    int width = 0;
    int height = 0;
    std::function<void(HWND)> inspector;
    std::function<std::string(HWND)> action;

    static DialogEvent click(int id) { return make(Kind::click, id); }
    static DialogEvent tick(int id, bool checked = true) {
        DialogEvent event = make(Kind::tick, id);
        event.checked = checked;
        return event;
    }
    static DialogEvent text(int id, std::u16string value) {
        DialogEvent event = make(Kind::text, id);
        event.value = std::move(value);
        return event;
    }
    static DialogEvent resize(int width, int height) {
        DialogEvent event = make(Kind::resize);
        event.width = width;
        event.height = height;
        return event;
    }
    static DialogEvent select(int id, int row) {
        DialogEvent event = make(Kind::select, id);
        event.row = row;
        return event;
    }
    static DialogEvent double_click(int id, int row) {
        DialogEvent event = make(Kind::double_click, id);
        event.row = row;
        return event;
    }
    static DialogEvent close() { return make(Kind::close); }
    static DialogEvent escape() { return make(Kind::escape); }
    static DialogEvent custom(std::function<std::string(HWND)> action) {
        DialogEvent event = make(Kind::custom);
        event.action = std::move(action);
        return event;
    }
    static DialogEvent inspect(std::function<void(HWND)> inspector) {
        DialogEvent event = make(Kind::inspect);
        event.inspector = std::move(inspector);
        return event;
    }

private:
    static DialogEvent make(Kind kind, int id = 0) {
        DialogEvent event;
        event.kind = kind;
        event.id = id;
        return event;
    }
};

void queue_dialog_script(std::vector<DialogEvent> events);
std::size_t queued_dialog_scripts();

// A control or dialog item as written in a template.
struct DialogItemTemplate {
    DWORD help_id = 0;
    DWORD ex_style = 0;
    DWORD style = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    WORD class_atom = 0;          // 0 when the class is given by name
    std::u16string class_name;
    std::u16string text;
    WORD text_ordinal = 0;        // set when the text is a resource ordinal
    std::vector<std::uint8_t> extra;
};

struct DialogTemplate {
    WORD version = 0;
    WORD signature = 0;
    DWORD help_id = 0;
    DWORD ex_style = 0;
    DWORD style = 0;
    WORD item_count = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::u16string menu;
    WORD menu_ordinal = 0;
    std::u16string window_class;
    WORD window_class_ordinal = 0;
    std::u16string title;
    // Present with DS_SETFONT.
    WORD point_size = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::u16string font;
    std::vector<DialogItemTemplate> items;
    std::size_t byte_size = 0;  // bytes up to the end of the last item
};

// Parses an extended dialog template; nothing when it is not one or runs past `bytes`.
std::optional<DialogTemplate> parse_dialog_template(std::span<const std::uint8_t> bytes);

struct ControlState {
    int id = 0;
    std::u16string class_name;  // "Button", "Edit", "Static" or the template's name
    DWORD style = 0;
    std::u16string text;
    RECT rect{};                // in the dialog's client coordinates, pixels
    UINT check = BST_UNCHECKED;
    bool enabled = true;
    std::vector<std::u16string> items;  // list and combo boxes
    int selection = -1;
};

struct DialogRun {
    DialogTemplate dialog;             // as given
    INT_PTR result = 0;
    bool scripted = false;             // a script was taken
    bool forced_end = false;           // ended by the runtime after its answer did not end it
    bool modeless = false;             // a page made by CreateDialogParamW, recorded when it is destroyed
    std::vector<std::string> problems; // events that found no target and the like
    RECT rect{};                       // screen rectangle at the end
    std::vector<ControlState> controls;  // state at the end, template order
};

// Runs in order of their end (a dialog opened from another one ends first).
std::vector<DialogRun> dialog_runs();
// Plays events on an open dialog (a modeless page, or a modal one from an inspector) as a run plays its script,
// delivering posted messages after each; returns the problems. Stops when a modal dialog ends or the window
// is destroyed.
std::vector<std::string> play_dialog_events(HWND dialog, const std::vector<DialogEvent>& events);
// The dialog's state now, as a run records it at its end; nothing for a window that is no live dialog.
std::optional<DialogRun> snapshot_dialog(HWND dialog);
// Delivers the calling thread's posted messages (those posted while no dialog event was being played).
void deliver_posted_messages();
std::vector<UINT> message_beeps();
// The cursor's display count (ShowCursor).
int cursor_count();
// Pixels of one dialog unit across and down (2 and 2 until changed).
void set_dialog_unit_pixels(int width, int height);
// Forgets scripts, runs, beeps and the calling thread's posted messages, and restores the screen and the dialog
// unit. Open modeless dialogs stay open: they belong to their creators.
void reset_dialogs();

// Screen metrics; `available` false makes GetDC and the metrics fail.
void set_screen(int width, int height, int dpi = 96);
void set_screen_available(bool available);

}  // namespace win32stub::testing
