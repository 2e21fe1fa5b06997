/*
 * Implements the track dialog's messages and its self-closing. When a deleted-reference notice
 * arrives while the window exists, a dependent enumeration of the notified target looks for any
 * dependent other than the target itself, reference makers and controller dialogs. When none is
 * found, WM_CLOSE is posted, and handling it ends the modal run.
 */
#include "kivrel_track_dlg.h"

#include "kivrel_dialog_templates.h"

namespace {

// Finds a dependent of the controller that is neither a reference maker nor a controller dialog.
class CheckForNonListDlg : public DependentEnumProc {
public:
    explicit CheckForNonListDlg(ReferenceTarget* controller) : controller_(controller) {}

    int proc(ReferenceMaker* maker) override {
        // The target is passed over with CONTINUE, so its dependents are still visited.
        if (maker == controller_)
            return DEP_ENUM_CONTINUE;
        // SKIP also leaves out this maker's own dependents, so makers reached only through one of
        // these never count.
        if (maker->SuperClassID() == REF_MAKER_CLASS_ID || maker->ClassID() == KIVREL_CONTROL_DLG_CLASS_ID)
            return DEP_ENUM_SKIP;
        found = true;
        // One other dependent is enough to keep the dialog open, so the enumeration stops here.
        return DEP_ENUM_HALT;
    }

    bool found = false;

private:
    ReferenceTarget* controller_;
};

}  // namespace

RefResult KivrelControlTrackDlg::NotifyRefChanged(const Interval& changeInt, RefTargetHandle target,
                                                  PartID& partID, RefMessage message, BOOL propagate) {
    if (message == REFMSG_REF_DELETED && window() && target) {
        CheckForNonListDlg check(target);
        target->DoEnumDependents(&check);
        // Posted rather than sent, so the close is handled after this notification has returned.
        if (!check.found)
            PostMessageW(window(), WM_CLOSE, 0, 0);
    }
    // The base class sees every notification, the deleted one included.
    return KivrelControlDlg::NotifyRefChanged(changeInt, target, partID, message, propagate);
}

INT_PTR KivrelControlTrackDlg::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitControls(dialog);
        return TRUE;
    case WM_CLOSE:
        // EndDialog with 1 makes the modal run return 1.
        EndDialog(dialog, 1);
        return TRUE;
    case WM_DESTROY:
        ReleaseControls();
        return TRUE;
    default:
        return HandleMessage(message, wParam, lParam) ? TRUE : FALSE;
    }
}

namespace {

// Made when the plug-in loads, destroyed when it unloads.
KivrelControlTrackDlg trackDialog;

}  // namespace

IKivrelControlTrackDlg& kivrelTrackDialog() { return trackDialog; }
