// ma::WTLPanel: a rollup page of the host's command panel run by an object. The page's dialog procedure keeps the
// object (the page's parameter) in the window's user data at WM_INITDIALOG and hands every later message to
// Derived::handleMessage(window, message, wParam, lParam). Host user-interface thread only.
#pragma once

#include "host/interface.h"
#include "host/rollup.h"
#include "plugin_instance.h"

namespace ma {

template <class Derived>
class WTLPanel {
public:
    explicit WTLPanel(WORD templateId) : templateId_(templateId) {}
    WTLPanel(const WTLPanel&) = delete;
    WTLPanel& operator=(const WTLPanel&) = delete;

    // Adds the page to `ip`'s command panel; null when the host made none.
    HWND addPage(Interface* ip, const MCHAR* title) {
        ip_ = ip;
        page_ = ip->AddRollupPage(pluginInstance, MAKEINTRESOURCEW(templateId_), dialogProc, title,
                                  reinterpret_cast<LPARAM>(static_cast<Derived*>(this)), 0, ROLLUP_CAT_STANDARD);
        return page_;
    }
    // Removes the page when there is one.
    void removePage() {
        if (!page_)
            return;
        const HWND page = page_;
        page_ = nullptr;
        ip_->DeleteRollupPage(page);
    }
    HWND page() const { return page_; }

private:
    static INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG)
            SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        auto* panel = reinterpret_cast<Derived*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!panel)
            return FALSE;
        if (message == WM_NCDESTROY)
            panel->page_ = nullptr;  // the host took the page down
        return panel->handleMessage(window, message, wParam, lParam);
    }

    WORD templateId_;
    Interface* ip_ = nullptr;
    HWND page_ = nullptr;
};

}  // namespace ma
