#include <atomic>
#include <deque>
#include <limits>
#include <mutex>

#include "module_resources.h"
#include "win32/errors.h"
#include "win32/testing/dialogs.h"
#include "window_objects.h"

namespace win32stub {
namespace {

using testing::DialogEvent;
using testing::DialogRun;

// Pixels of one dialog unit; Windows derives them from the font, so the two differ in general.
std::atomic<LONG> unit_width{2};
std::atomic<LONG> unit_height{2};

std::mutex state_mutex;
std::deque<std::vector<DialogEvent>> scripts;
std::vector<DialogRun> runs;
std::vector<UINT> beeps;

// The modal dialogs this thread is running, innermost last.
thread_local std::vector<Window*> running;

std::u16string class_name_of(const testing::DialogItemTemplate& item) {
    switch (item.class_atom) {
    case 0:
        return item.class_name;
    case DIALOG_CLASS_BUTTON:
        return u"Button";
    case DIALOG_CLASS_EDIT:
        return u"Edit";
    case DIALOG_CLASS_STATIC:
        return u"Static";
    case DIALOG_CLASS_LISTBOX:
        return u"ListBox";
    case 0x0084:
        return u"ScrollBar";
    case DIALOG_CLASS_COMBOBOX:
        return u"ComboBox";
    default:
        return u"#" + std::u16string(1, static_cast<char16_t>(item.class_atom));
    }
}

std::unique_ptr<Window> create_dialog(const testing::DialogTemplate& dialog_template, HWND owner,
                                      DLGPROC procedure) {
    auto dialog = make_window(nullptr);
    dialog->owner = owner;
    dialog->class_name = u"#32770";
    dialog->style = dialog_template.style;
    dialog->ex_style = dialog_template.ex_style;
    dialog->text = dialog_template.title;
    dialog->procedure = procedure;
    dialog->rect = {dialog_template.x * unit_width, dialog_template.y * unit_height,
                    (dialog_template.x + dialog_template.cx) * unit_width,
                    (dialog_template.y + dialog_template.cy) * unit_height};
    for (const auto& item : dialog_template.items) {
        auto control = make_window(dialog.get());
        control->class_name = class_name_of(item);
        control->style = item.style;
        control->ex_style = item.ex_style;
        control->id = static_cast<int>(item.id);
        control->text = item.text;
        control->rect = {item.x * unit_width, item.y * unit_height, (item.x + item.cx) * unit_width,
                         (item.y + item.cy) * unit_height};
        dialog->children.push_back(std::move(control));
    }
    return dialog;
}

LRESULT command(Window* dialog, int id, WORD notification, Window* control) {
    return dialog->procedure(dialog->handle(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), notification),
                             reinterpret_cast<LPARAM>(control ? control->handle() : nullptr));
}

void escape(Window* dialog) {
    command(dialog, IDCANCEL, BN_CLICKED, find_control(dialog, IDCANCEL));
}

void play(Window* dialog, const DialogEvent& event, std::vector<std::string>& problems) {
    Window* control = nullptr;
    if (event.kind == DialogEvent::Kind::click || event.kind == DialogEvent::Kind::tick ||
        event.kind == DialogEvent::Kind::text) {
        control = find_control(dialog, event.id);
        if (!control) {
            problems.push_back("no control with id " + std::to_string(event.id));
            return;
        }
    }
    switch (event.kind) {
    case DialogEvent::Kind::click:
        SendMessageW(control->handle(), BM_CLICK, 0, 0);
        break;
    case DialogEvent::Kind::tick:
        if ((control->check == BST_CHECKED) != event.checked)
            SendMessageW(control->handle(), BM_CLICK, 0, 0);
        break;
    case DialogEvent::Kind::text:
        control->text = event.value;
        command(dialog, event.id, EN_CHANGE, control);
        break;
    case DialogEvent::Kind::resize:
        dialog->rect.right = dialog->rect.left + event.width;
        dialog->rect.bottom = dialog->rect.top + event.height;
        dialog->procedure(dialog->handle(), WM_SIZE, SIZE_RESTORED,
                          MAKELPARAM(static_cast<WORD>(event.width), static_cast<WORD>(event.height)));
        break;
    case DialogEvent::Kind::close:
        if (!dialog->procedure(dialog->handle(), WM_CLOSE, 0, 0))
            escape(dialog);
        break;
    case DialogEvent::Kind::escape:
        escape(dialog);
        break;
    case DialogEvent::Kind::inspect:
        if (event.inspector)
            event.inspector(dialog->handle());
        break;
    }
}

// What a user who was not scripted does: Ignore where offered, else the default button, else Escape.
void answer(Window* dialog) {
    Window* target = nullptr;
    for (auto& child : dialog->children) {
        if (child->class_name != u"Button" || (child->style & WS_DISABLED))
            continue;
        if (child->id == IDIGNORE) {
            target = child.get();
            break;
        }
        if (!target && (child->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            target = child.get();
    }
    if (target)
        SendMessageW(target->handle(), BM_CLICK, 0, 0);
    else
        escape(dialog);
}

DialogRun snapshot(const Window* dialog, const testing::DialogTemplate& dialog_template) {
    DialogRun run;
    run.dialog = dialog_template;
    run.result = dialog->result;
    run.rect = dialog->rect;
    for (const auto& child : dialog->children)
        run.controls.push_back({child->id, child->class_name, child->style, child->text, child->rect, child->check});
    return run;
}

HWND first_tab_stop(Window* dialog) {
    for (auto& child : dialog->children)
        if (child->style & WS_TABSTOP)
            return child->handle();
    return nullptr;
}

}  // namespace
}  // namespace win32stub

using namespace win32stub;

extern "C" INT_PTR DialogBoxIndirectParamW(HINSTANCE, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                           DLGPROC procedure, LPARAM initParam) {
    if (!dialogTemplate || !procedure) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (owner && !window_from_handle(owner))
        return -1;
    // The template carries no size; the parser stops at its last item.
    auto parsed = testing::parse_dialog_template(
        {reinterpret_cast<const std::uint8_t*>(dialogTemplate), std::numeric_limits<std::uint32_t>::max()});
    if (!parsed) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto dialog = create_dialog(*parsed, owner, procedure);
    running.push_back(dialog.get());
    // As on Windows, the procedure hears of its font before WM_INITDIALOG.
    if (parsed->style & DS_SETFONT)
        procedure(dialog->handle(), WM_SETFONT, 0, FALSE);
    procedure(dialog->handle(), WM_INITDIALOG, reinterpret_cast<WPARAM>(first_tab_stop(dialog.get())), initParam);

    std::vector<DialogEvent> script;
    bool scripted = false;
    std::vector<std::string> problems;
    if (!dialog->ended) {
        std::lock_guard lock(state_mutex);
        if (!scripts.empty()) {
            script = std::move(scripts.front());
            scripts.pop_front();
            scripted = true;
        }
    }
    for (std::size_t i = 0; i < script.size() && !dialog->ended; ++i)
        play(dialog.get(), script[i], problems);
    if (!dialog->ended)
        answer(dialog.get());
    bool forced = false;
    if (!dialog->ended) {
        forced = true;
        dialog->ended = true;
        dialog->result = IDCANCEL;
    }

    DialogRun run = snapshot(dialog.get(), *parsed);
    run.scripted = scripted;
    run.forced_end = forced;
    run.problems = std::move(problems);
    running.pop_back();
    procedure(dialog->handle(), WM_DESTROY, 0, 0);
    procedure(dialog->handle(), WM_NCDESTROY, 0, 0);
    INT_PTR result = dialog->result;
    destroy_window(std::move(dialog));
    std::lock_guard lock(state_mutex);
    runs.push_back(std::move(run));
    return result;
}

extern "C" INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC procedure,
                                   LPARAM initParam) {
    auto bytes = dialog_resource(instance, templateName);
    if (!bytes)
        return -1;
    return DialogBoxIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(bytes->data()), owner, procedure,
                                   initParam);
}

extern "C" HWND GetActiveWindow() {
    return running.empty() ? nullptr : running.back()->handle();
}

extern "C" BOOL EndDialog(HWND hwnd, INT_PTR result) {
    Window* dialog = window_from_handle(hwnd);
    if (!dialog || !dialog->is_dialog())
        return FALSE;
    if (!dialog->ended) {
        dialog->ended = true;
        dialog->result = result;
    }
    return TRUE;
}

extern "C" BOOL MapDialogRect(HWND hwnd, LPRECT rect) {
    Window* dialog = window_from_handle(hwnd);
    if (!dialog || !rect)
        return FALSE;
    rect->left *= unit_width;
    rect->top *= unit_height;
    rect->right *= unit_width;
    rect->bottom *= unit_height;
    return TRUE;
}

extern "C" BOOL MessageBeep(UINT type) {
    std::lock_guard lock(state_mutex);
    beeps.push_back(type);
    return TRUE;
}

namespace win32stub::testing {

void reset_display();

void queue_dialog_script(std::vector<DialogEvent> events) {
    std::lock_guard lock(state_mutex);
    scripts.push_back(std::move(events));
}

std::size_t queued_dialog_scripts() {
    std::lock_guard lock(state_mutex);
    return scripts.size();
}

std::vector<DialogRun> dialog_runs() {
    std::lock_guard lock(state_mutex);
    return runs;
}

std::vector<UINT> message_beeps() {
    std::lock_guard lock(state_mutex);
    return beeps;
}

int cursor_count() {
    return cursor_count_of_thread();
}

void set_dialog_unit_pixels(int width, int height) {
    unit_width = width;
    unit_height = height;
}

void reset_dialogs() {
    {
        std::lock_guard lock(state_mutex);
        scripts.clear();
        runs.clear();
        beeps.clear();
    }
    set_dialog_unit_pixels(2, 2);
    reset_display();
}

}  // namespace win32stub::testing
