// ma::WTLPanel<T>: a rollup page of the host's command panel from a module's template, whose messages go to
// T::DialogProc. T's destructor removes the page (RemovePage), while T can still answer the page's last messages.
// Host user-interface thread only.
#pragma once

#include "host/interface.h"
#include "win32/dialogs.h"

namespace ma {

template <class T>
class WTLPanel {
public:
    explicit WTLPanel(WORD templateId) : templateId_(templateId) {}
    WTLPanel(const WTLPanel&) = delete;
    WTLPanel& operator=(const WTLPanel&) = delete;

    // Adds the page under `title`; false when the host made none.
    bool AddPage(Interface* ip, HINSTANCE instance, const MCHAR* title, DWORD flags) {
        ip_ = ip;
        window_ = ip->AddRollupPage(instance, MAKEINTRESOURCEW(templateId_), &WTLPanel::procedure, title,
                                    reinterpret_cast<LPARAM>(this), flags, ROLLUP_CAT_STANDARD);
        return window_ != nullptr;
    }
    void RemovePage() {
        if (window_ && ip_)
            ip_->DeleteRollupPage(window_);
        window_ = nullptr;
    }

private:
    static INT_PTR procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
            reinterpret_cast<WTLPanel*>(lParam)->window_ = window;
        }
        auto* self = reinterpret_cast<WTLPanel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        return self ? static_cast<T*>(self)->DialogProc(window, message, wParam, lParam) : FALSE;
    }

    WORD templateId_;
    Interface* ip_ = nullptr;
    HWND window_ = nullptr;
};

}  // namespace ma
