#include <atomic>
#include <deque>
#include <limits>
#include <map>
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

// The modal dialogs this thread is running with their templates, innermost last.
struct Running {
    Window* window;
    const testing::DialogTemplate* dialog_template;
};
thread_local std::vector<Running> running;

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

bool targets_control(DialogEvent::Kind kind) {
    using Kind = DialogEvent::Kind;
    return kind == Kind::click || kind == Kind::tick || kind == Kind::text || kind == Kind::select ||
           kind == Kind::double_click;
}

void select_row(Window* dialog, Window* box, const DialogEvent& event, std::vector<std::string>& problems) {
    const bool combo = box->class_name == u"ComboBox";
    if (!combo && box->class_name != u"ListBox") {
        problems.push_back("control " + std::to_string(event.id) + " has no rows");
        return;
    }
    if (event.row < 0 || event.row >= static_cast<int>(box->items.size())) {
        problems.push_back("control " + std::to_string(event.id) + " has no row " + std::to_string(event.row));
        return;
    }
    SendMessageW(box->handle(), combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(event.row), 0);
    if (combo) {
        command(dialog, event.id, CBN_SELCHANGE, box);
        return;
    }
    if (!(box->style & LBS_NOTIFY))
        return;
    command(dialog, event.id, LBN_SELCHANGE, box);
    if (event.kind == DialogEvent::Kind::double_click && IsWindow(dialog->handle()))
        command(dialog, event.id, LBN_DBLCLK, box);
}

void play(Window* dialog, const DialogEvent& event, std::vector<std::string>& problems) {
    Window* control = nullptr;
    if (targets_control(event.kind)) {
        control = find_control(dialog, event.id);
        if (!control) {
            problems.push_back("no control with id " + std::to_string(event.id));
            return;
        }
        if (control->style & WS_DISABLED) {
            problems.push_back("control " + std::to_string(event.id) + " is disabled");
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
    case DialogEvent::Kind::select:
    case DialogEvent::Kind::double_click:
        select_row(dialog, control, event, problems);
        break;
    case DialogEvent::Kind::resize:
        dialog->rect.right = dialog->rect.left + event.width;
        dialog->rect.bottom = dialog->rect.top + event.height;
        dialog->procedure(dialog->handle(), WM_SIZE, SIZE_RESTORED,
                          MAKELPARAM(static_cast<WORD>(event.width), static_cast<WORD>(event.height)));
        break;
    case DialogEvent::Kind::close:
        SendMessageW(dialog->handle(), WM_CLOSE, 0, 0);
        break;
    case DialogEvent::Kind::escape:
        escape(dialog);
        break;
    case DialogEvent::Kind::inspect:
        if (event.inspector)
            event.inspector(dialog->handle());
        break;
    case DialogEvent::Kind::custom:
        if (event.action)
            if (std::string problem = event.action(dialog->handle()); !problem.empty())
                problems.push_back(std::move(problem));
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
        run.controls.push_back({child->id, child->class_name, child->style, child->text, child->rect, child->check,
                                !(child->style & WS_DISABLED), child->items, child->selection});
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

namespace win32stub {
namespace {

// Open modeless dialogs with their templates, for their record when they are destroyed.
struct Modeless {
    std::unique_ptr<Window> window;
    testing::DialogTemplate dialog_template;
};
std::map<const Window*, Modeless> modeless_dialogs;  // under state_mutex

// The template behind a caller's pointer; the template carries no size, so the parser stops at its last item.
std::optional<testing::DialogTemplate> parse_from(LPCDLGTEMPLATEW dialog_template) {
    auto parsed = testing::parse_dialog_template(
        {reinterpret_cast<const std::uint8_t*>(dialog_template), std::numeric_limits<std::uint32_t>::max()});
    if (!parsed)
        SetLastError(ERROR_INVALID_PARAMETER);
    return parsed;
}

// Creates the dialog and sends what a new dialog hears before its first event.
std::unique_ptr<Window> open_dialog(const testing::DialogTemplate& dialog_template, HWND owner, DLGPROC procedure,
                                    LPARAM init_param, bool modal) {
    auto dialog = create_dialog(dialog_template, owner, procedure);
    if (modal)
        running.push_back({dialog.get(), &dialog_template});
    // As on Windows, the procedure hears of its font before WM_INITDIALOG.
    if (dialog_template.style & DS_SETFONT)
        procedure(dialog->handle(), WM_SETFONT, 0, FALSE);
    procedure(dialog->handle(), WM_INITDIALOG, reinterpret_cast<WPARAM>(first_tab_stop(dialog.get())), init_param);
    return dialog;
}

void close_dialog(std::unique_ptr<Window> dialog, DialogRun run) {
    dialog->procedure(dialog->handle(), WM_DESTROY, 0, 0);
    dialog->procedure(dialog->handle(), WM_NCDESTROY, 0, 0);
    destroy_window(std::move(dialog));
    std::lock_guard lock(state_mutex);
    runs.push_back(std::move(run));
}

}  // namespace
}  // namespace win32stub

extern "C" INT_PTR DialogBoxIndirectParamW(HINSTANCE, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                           DLGPROC procedure, LPARAM initParam) {
    if (!dialogTemplate || !procedure) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (owner && !window_from_handle(owner))
        return -1;
    auto parsed = parse_from(dialogTemplate);
    if (!parsed)
        return -1;
    auto dialog = open_dialog(*parsed, owner, procedure, initParam, true);
    auto ended = [window = dialog.get()] { return window->ended; };
    if (!dialog->ended)
        deliver_posted_messages(ended);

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
    for (std::size_t i = 0; i < script.size() && !dialog->ended; ++i) {
        play(dialog.get(), script[i], problems);
        deliver_posted_messages(ended);
    }
    if (!dialog->ended) {
        answer(dialog.get());
        deliver_posted_messages(ended);
    }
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
    INT_PTR result = dialog->result;
    close_dialog(std::move(dialog), std::move(run));
    return result;
}

extern "C" HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure,
                                   LPARAM initParam) {
    if (!procedure) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (parent && !window_from_handle(parent))
        return nullptr;
    auto bytes = dialog_resource(instance, templateName);
    if (!bytes)
        return nullptr;
    auto parsed = parse_from(reinterpret_cast<LPCDLGTEMPLATEW>(bytes->data()));
    if (!parsed)
        return nullptr;
    auto dialog = open_dialog(*parsed, parent, procedure, initParam, false);
    Window* window = dialog.get();
    std::lock_guard lock(state_mutex);
    modeless_dialogs[window] = {std::move(dialog), std::move(*parsed)};
    return window->handle();
}

extern "C" BOOL DestroyWindow(HWND hwnd) {
    Window* window = window_from_handle(hwnd);
    if (!window)
        return FALSE;
    Modeless page;
    {
        std::lock_guard lock(state_mutex);
        auto found = modeless_dialogs.find(window);
        if (found == modeless_dialogs.end()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        page = std::move(found->second);
        modeless_dialogs.erase(found);
    }
    DialogRun run = snapshot(page.window.get(), page.dialog_template);
    run.modeless = true;
    close_dialog(std::move(page.window), std::move(run));
    return TRUE;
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
    return running.empty() ? nullptr : running.back().window->handle();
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

std::vector<std::string> play_dialog_events(HWND hwnd, const std::vector<DialogEvent>& events) {
    std::vector<std::string> problems;
    for (const auto& event : events) {
        Window* dialog = window_from_handle(hwnd);
        if (!dialog || !dialog->is_dialog() || dialog->ended) {
            problems.push_back("the dialog is closed");
            break;
        }
        play(dialog, event, problems);
        win32stub::deliver_posted_messages();
    }
    return problems;
}

std::optional<DialogRun> snapshot_dialog(HWND hwnd) {
    Window* dialog = window_from_handle(hwnd);
    if (!dialog || !dialog->is_dialog())
        return std::nullopt;
    std::lock_guard lock(state_mutex);
    if (auto page = modeless_dialogs.find(dialog); page != modeless_dialogs.end()) {
        DialogRun run = snapshot(dialog, page->second.dialog_template);
        run.modeless = true;
        return run;
    }
    for (const auto& modal : running)
        if (modal.window == dialog)
            return snapshot(dialog, *modal.dialog_template);
    return std::nullopt;
}

void deliver_posted_messages() {
    win32stub::deliver_posted_messages();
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
    win32stub::forget_posted_messages();
    set_dialog_unit_pixels(2, 2);
    reset_display();
}

}  // namespace win32stub::testing
