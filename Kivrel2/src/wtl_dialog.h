// ma::WTLDialog<T>: a modal dialog from a module's template whose messages go to T::DialogProc. Attach gives it
// the host and the module; DoModal runs it owned by the host's main window, with the object as its parameter.
// Host user-interface thread only.
#pragma once

#include "host/interface.h"
#include "win32/dialogs.h"

namespace ma {

template <class T>
class WTLDialog {
public:
    explicit WTLDialog(WORD templateId) : templateId_(templateId) {}

    // Ready to run once the module is known and the template id is set.
    bool AttachDialog(Interface* ip, HINSTANCE instance) {
        ip_ = ip;
        instance_ = instance;
        ready_ = instance && templateId_ != 0;
        return ready_;
    }
    void DetachDialog() {
        ip_ = nullptr;
        instance_ = nullptr;
        ready_ = false;
    }
    // The dialog's result; -1 when it cannot run, 0 when not ready.
    INT_PTR RunModal() {
        if (!ready_)
            return 0;
        return DialogBoxParamW(instance_, MAKEINTRESOURCEW(templateId_), ip_ ? ip_->GetMAXHWnd() : nullptr,
                               &WTLDialog::procedure, reinterpret_cast<LPARAM>(this));
    }

private:
    static INT_PTR procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG)
            SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        auto* self = reinterpret_cast<WTLDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        return self ? static_cast<T*>(self)->DialogProc(window, message, wParam, lParam) : FALSE;
    }

    WORD templateId_;
    Interface* ip_ = nullptr;
    HINSTANCE instance_ = nullptr;
    bool ready_ = false;
};

}  // namespace ma
