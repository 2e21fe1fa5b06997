// ma::WTLDialog<T>: a modal dialog on one of a module's dialog templates, owned by the host's main window. T
// handles the messages (INT_PTR T::handleMessage(HWND, UINT, WPARAM, LPARAM)) from WM_INITDIALOG on; window() is
// the open dialog, null otherwise. Nothing is shown until bind() gave a module handle and the template id is set.
// Host user-interface thread only.
#pragma once

#include "host/interface.h"
#include "win32/dialogs.h"
#include "win32/window.h"

namespace ma {

template <class T>
class WTLDialog {
public:
    explicit WTLDialog(UINT templateId) : templateId_(templateId) {}
    virtual ~WTLDialog() = default;
    WTLDialog(const WTLDialog&) = delete;
    WTLDialog& operator=(const WTLDialog&) = delete;

    // True when the dialog is ready to run.
    bool bind(Interface* host, HINSTANCE module) {
        host_ = host;
        module_ = module;
        ready_ = module_ && templateId_;
        return ready_;
    }
    void unbind() {
        host_ = nullptr;
        module_ = nullptr;
        ready_ = false;
    }
    bool ready() const { return ready_; }
    HWND window() const { return window_; }

protected:
    // The value the dialog ended with; 0 when it is not ready, -1 when it could not run.
    INT_PTR runModal() {
        if (!ready_)
            return 0;
        return DialogBoxParamW(module_, MAKEINTRESOURCEW(templateId_), host_ ? host_->GetMAXHWnd() : nullptr,
                               &dialogProc, reinterpret_cast<LPARAM>(static_cast<T*>(this)));
    }

private:
    static INT_PTR dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
            reinterpret_cast<T*>(lParam)->window_ = hwnd;
        }
        T* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self)
            return FALSE;
        const INT_PTR handled = self->handleMessage(hwnd, message, wParam, lParam);
        if (message == WM_NCDESTROY)
            self->window_ = nullptr;
        return handled;
    }

    UINT templateId_;
    bool ready_ = false;
    Interface* host_ = nullptr;
    HINSTANCE module_ = nullptr;
    HWND window_ = nullptr;
};

}  // namespace ma
