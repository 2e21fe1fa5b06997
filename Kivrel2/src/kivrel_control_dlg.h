// KivrelControlDlg: what the track view's dialog and the motion panel's rollup share. It holds one reference,
// to the controller it edits, and keeps a list of the controller's entries (their sub-animation names), the
// selected entry's name and argument, and buttons that add, delete and clear entries and set or clear the active
// one. Every change goes through the controller, whose change message fills the list again.
// Host user-interface thread only.
#pragma once

#include "host/custom_controls.h"
#include "host/reference.h"
#include "kivrel/IKivrel.h"

inline constexpr Class_ID KIVREL_CONTROL_DLG_CLASS_ID{0x4c7d62d6, 0x57cc1257};

class KivrelControlDlg : public ReferenceMaker {
public:
    ~KivrelControlDlg() override;

    Class_ID ClassID() override { return KIVREL_CONTROL_DLG_CLASS_ID; }
    SClass_ID SuperClassID() override { return REF_MAKER_CLASS_ID; }
    void GetClassName(MSTR& name) override { name = u"ReferenceMaker"; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? controller : nullptr; }
    void SetReference(int i, RefTargetHandle target) override {
        if (i == 0)
            controller = target;
    }
    RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                               RefMessage message, BOOL propagate) override;

    // Drops every reference, then edits `c` (none when null).
    virtual void SetKivrelController(IKivrel* c);
    // Lets go of the controller without deleting it: it is being destroyed.
    void ForgetController() { ReplaceReference(0, nullptr, FALSE); }

protected:
    // The controls of a new dialog window, then the list.
    void InitControls(HWND dialog);
    // The window is going: the controller and the controls are let go.
    void ReleaseControls();
    // Answers a command or a spinner change of the window's controls; false when it is none of theirs.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    IKivrel* kivrel() const { return controller ? static_cast<IKivrel*>(static_cast<Control*>(controller)) : nullptr; }

private:
    void FillList();
    void ShowSelected();
    int SelectedRow() const;
    void SelectRow(int row);
    void OnCommand(int id, int code);

    HWND listBox = nullptr;
    ICustEdit* nameEdit = nullptr;
    ICustEdit* argumentEdit = nullptr;
    ISpinnerControl* argumentSpinner = nullptr;
    ReferenceTarget* controller = nullptr;
};
