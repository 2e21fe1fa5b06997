// The motion panel's rollup page for a Kivrel controller, made by Kivrel::BeginEditParams and deleted by
// Kivrel::EndEditParams or with its controller; deleting it removes the page. Host user-interface thread only.
#pragma once

#include "kivrel_control_dlg.h"
#include "kivrel_dialog_templates.h"
#include "ma/wtl_panel.h"

class IKivrelControlMotionDlg {
public:
    virtual ~IKivrelControlMotionDlg() = default;
    // Adds the page; false when the host made none.
    virtual bool Create(Interface* ip, HINSTANCE instance, const MCHAR* title, DWORD flags) = 0;
    virtual void SetController(IKivrel* c) = 0;
};

class KivrelControlMotionDlg : public KivrelControlDlg,
                               public ma::WTLPanel<KivrelControlMotionDlg>,
                               public IKivrelControlMotionDlg {
public:
    KivrelControlMotionDlg() : WTLPanel(IDD_KIVREL_MOTION) {}
    ~KivrelControlMotionDlg() override { removePage(); }

    bool Create(Interface* ip, HINSTANCE instance, const MCHAR* title, DWORD flags) override {
        return addPage(ip, instance, title, flags) != nullptr;
    }
    void SetController(IKivrel* c) override { SetKivrelController(c); }

    INT_PTR handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
