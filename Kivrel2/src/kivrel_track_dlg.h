// The track view's modal dialog for a Kivrel controller: one process-wide instance, run by
// Kivrel::EditTrackParams. It closes itself when the controller loses its last dependent other than reference
// makers and controller dialogs (its node was deleted, say). Host user-interface thread only.
#pragma once

#include "kivrel_control_dlg.h"
#include "kivrel_dialog_templates.h"
#include "ma/wtl_dialog.h"

class IKivrelControlTrackDlg {
public:
    virtual ~IKivrelControlTrackDlg() = default;
    // Ready once the module handle is known.
    virtual bool Attach(Interface* ip, HINSTANCE instance) = 0;
    virtual void SetController(IKivrel* c) = 0;
    // Runs the dialog when ready.
    virtual void DoModal() = 0;
    virtual void Detach() = 0;
};

class KivrelControlTrackDlg : public IKivrelControlTrackDlg,
                              public KivrelControlDlg,
                              public ma::WTLDialog<KivrelControlTrackDlg> {
public:
    KivrelControlTrackDlg() : WTLDialog(IDD_KIVREL_TRACK) {}

    bool Attach(Interface* ip, HINSTANCE instance) override { return bind(ip, instance); }
    void SetController(IKivrel* c) override { SetKivrelController(c); }
    void DoModal() override { runModal(); }
    void Detach() override { unbind(); }

    RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                               RefMessage message, BOOL propagate) override;

    INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
};

// The plug-in's one track dialog.
IKivrelControlTrackDlg& kivrelTrackDialog();
