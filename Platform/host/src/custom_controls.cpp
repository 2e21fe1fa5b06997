#include "host/custom_controls.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "host/testing/custom_controls.h"

namespace {

struct SpinnerState {
    int value = 0;
    int minimum = 0;
    int maximum = 100;
    HWND edit = nullptr;
};

bool is_class(HWND window, const MCHAR* name) {
    MCHAR buffer[32];
    return GetClassNameW(window, buffer, 32) > 0 && std::u16string_view(buffer) == name;
}

// The spinner's state, made on first use; null when the window is no live spinner.
std::shared_ptr<SpinnerState> spinner_state(HWND window) {
    if (!is_class(window, SPINNERWINDOWCLASS))
        return nullptr;
    auto state = std::static_pointer_cast<SpinnerState>(win32stub::window_class_data(window));
    if (!state) {
        state = std::make_shared<SpinnerState>();
        win32stub::set_window_class_data(window, state);
    }
    return state;
}

MSTR number_text(int value) {
    std::string digits = std::to_string(value);
    return MSTR(digits.begin(), digits.end());
}

// The spinner's window text is its value, so a dialog's record shows it.
void show(HWND spinner, const SpinnerState& state) {
    const MSTR text = number_text(state.value);
    SetWindowTextW(spinner, text.c_str());
    if (state.edit)
        SetWindowTextW(state.edit, text.c_str());
}

void notify_change(ISpinnerControl& spinner, bool dragging) {
    HWND window = spinner.GetHwnd();
    SendMessageW(GetParent(window), CC_SPINNER_CHANGE,
                 MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(window)), dragging ? 1 : 0),
                 reinterpret_cast<LPARAM>(&spinner));
}

std::optional<int> parse_int(const MSTR& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = i < text.size() && text[i] == u'-';
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - u'0'), 1LL << 40);  // saturates: clamped below
    if (i < text.size() && text[i] != u' ')
        return std::nullopt;
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

void ICustEdit::GetText(MCHAR* buffer, int bufferSize) {
    if (!buffer || bufferSize <= 0)
        return;
    buffer[0] = u'\0';
    GetWindowTextW(window_, buffer, bufferSize);
}

void ICustEdit::GetText(MSTR& text) {
    text.assign(static_cast<std::size_t>(GetTextLength()) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window_, text.data(), static_cast<int>(text.size()))));
}

int ICustEdit::GetTextLength() {
    return GetWindowTextLengthW(window_);
}

void ICustEdit::SetText(const MCHAR* text) {
    SetWindowTextW(window_, text);
}

int ISpinnerControl::GetIVal() {
    auto state = spinner_state(window_);
    return state ? state->value : 0;
}

void ISpinnerControl::SetValue(int value, int notify) {
    auto state = spinner_state(window_);
    if (!state)
        return;
    state->value = std::clamp(value, state->minimum, std::max(state->minimum, state->maximum));
    show(window_, *state);
    if (notify)
        notify_change(*this, false);
}

void ISpinnerControl::SetLimits(int minimum, int maximum, int limitCurrent) {
    auto state = spinner_state(window_);
    if (!state)
        return;
    state->minimum = minimum;
    state->maximum = maximum;
    if (limitCurrent) {
        state->value = std::clamp(state->value, minimum, std::max(minimum, maximum));
        show(window_, *state);
    }
}

void ISpinnerControl::LinkToEdit(HWND edit, EditSpinnerType) {
    auto state = spinner_state(window_);
    if (!state)
        return;
    state->edit = edit;
    show(window_, *state);
}

ICustEdit* GetICustEdit(HWND window) {
    return is_class(window, CUSTEDITWINDOWCLASS) ? new ICustEdit(window) : nullptr;
}

void ReleaseICustEdit(ICustEdit* edit) {
    delete edit;
}

ISpinnerControl* GetISpinner(HWND window) {
    return spinner_state(window) ? new ISpinnerControl(window) : nullptr;
}

void ReleaseISpinner(ISpinnerControl* spinner) {
    delete spinner;
}

ISpinnerControl* SetupIntSpinner(HWND dialog, int spinnerId, int editId, int minimum, int maximum, int value) {
    ISpinnerControl* spinner = GetISpinner(GetDlgItem(dialog, spinnerId));
    if (!spinner)
        return nullptr;
    spinner->SetLimits(minimum, maximum, FALSE);
    spinner->LinkToEdit(GetDlgItem(dialog, editId), EDITTYPE_INT);
    spinner->SetValue(value, FALSE);
    return spinner;
}

namespace hoststub::testing {

using win32stub::testing::DialogEvent;

std::string no_control(const char* kind, int id) {
    return std::string("no ") + kind + " with id " + std::to_string(id);
}

DialogEvent spin(int spinnerId, int value) {
    return DialogEvent::custom([spinnerId, value](HWND dialog) {
        ISpinnerControl spinner(GetDlgItem(dialog, spinnerId));
        if (!spinner_state(spinner.GetHwnd()))
            return no_control("spinner", spinnerId);
        spinner.SetValue(value, FALSE);
        notify_change(spinner, false);
        return std::string();
    });
}

DialogEvent enter(int editId) {
    return DialogEvent::custom([editId](HWND dialog) {
        HWND edit = GetDlgItem(dialog, editId);
        if (!is_class(edit, CUSTEDITWINDOWCLASS))
            return no_control("custom edit", editId);
        // A spinner linked to this edit reads it first.
        struct Search {
            HWND edit;
            HWND spinner = nullptr;
        } search{edit};
        EnumChildWindows(dialog, [](HWND child, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            auto state = is_class(child, SPINNERWINDOWCLASS) ? spinner_state(child) : nullptr;
            if (state && state->edit == s->edit) {
                s->spinner = child;
                return FALSE;
            }
            return TRUE;
        }, reinterpret_cast<LPARAM>(&search));
        if (search.spinner) {
            ISpinnerControl spinner(search.spinner);
            MSTR text;
            ICustEdit(edit).GetText(text);
            if (auto number = parse_int(text)) {
                spinner.SetValue(*number, FALSE);
                notify_change(spinner, false);
            }
        }
        if (IsWindow(edit))
            SendMessageW(dialog, WM_CUSTEDIT_ENTER, static_cast<WPARAM>(editId), reinterpret_cast<LPARAM>(edit));
        return std::string();
    });
}

}  // namespace hoststub::testing
