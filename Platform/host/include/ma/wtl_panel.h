// ma::WTLPanel<T>: a rollup page of the host's command panel on one of a module's dialog templates. T handles the
// messages (INT_PTR T::handleMessage(HWND, UINT, WPARAM, LPARAM)) from WM_INITDIALOG on; page() is the page while
// the host shows it, null otherwise. T's destructor removes the page, while T can still answer its last messages.
// Host user-interface thread only.
#pragma once

#include "host/interface.h"
#include "host/rollup.h"
#include "win32/dialogs.h"
#include "win32/window.h"

namespace ma {

template <class T>
class WTLPanel {
public:
    explicit WTLPanel(WORD templateId) : templateId_(templateId) {}
    WTLPanel(const WTLPanel&) = delete;
    WTLPanel& operator=(const WTLPanel&) = delete;

    // Adds the page under `title`; null when the host made none.
    HWND addPage(Interface* ip, HINSTANCE module, const MCHAR* title, DWORD flags = 0) {
        ip_ = ip;
        page_ = ip->AddRollupPage(module, MAKEINTRESOURCEW(templateId_), &dialogProc, title,
                                  reinterpret_cast<LPARAM>(static_cast<T*>(this)), flags, ROLLUP_CAT_STANDARD);
        return page_;
    }
    // Removes the page when there is one; its last messages find it gone already.
    void removePage() {
        if (!page_ || !ip_)
            return;
        const HWND page = page_;
        page_ = nullptr;
        ip_->DeleteRollupPage(page);
    }
    HWND page() const { return page_; }

private:
    static INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
            reinterpret_cast<T*>(lParam)->page_ = window;
        }
        T* self = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self)
            return FALSE;
        if (message == WM_NCDESTROY)
            self->page_ = nullptr;  // the host took the page down
        return self->handleMessage(window, message, wParam, lParam);
    }

    WORD templateId_;
    Interface* ip_ = nullptr;
    HWND page_ = nullptr;
};

}  // namespace ma
