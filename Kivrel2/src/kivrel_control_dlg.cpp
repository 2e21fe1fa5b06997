/*
 * Carries out the shared controller dialog. InitControls binds the list, name edit and argument
 * spinner of a new window and fills the list, and HandleMessage sends commands to OnCommand and
 * spinner changes straight to the selected entry's argument. Edits go to the controller, and its
 * REFMSG_CHANGE reaches NotifyRefChanged, which refills the list while keeping the selected row.
 * ReleaseControls, also run by the destructor, drops the reference and the custom controls.
 */
#include "kivrel_control_dlg.h"

#include <algorithm>

#include "kivrel_dialog_templates.h"

namespace {

// Upper bound of the argument spinner, whose lower bound is 0.
constexpr int maximumArgument = 999999999;
// Units read from the name edit, the terminator included.
constexpr int nameCapacity = 256;

}  // namespace

KivrelControlDlg::~KivrelControlDlg() { ReleaseControls(); }

RefResult KivrelControlDlg::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage message, BOOL) {
    // listBox is null before InitControls and after ReleaseControls, so changes arriving without a
    // window are ignored.
    if (message == REFMSG_CHANGE && listBox)
        FillList();
    return REF_SUCCEED;
}

void KivrelControlDlg::SetKivrelController(IKivrel* c) {
    // A null c leaves the dialog editing nothing, and kivrel() then returns null.
    DeleteAllRefs();
    if (c)
        ReplaceReference(0, c);
}

void KivrelControlDlg::InitControls(HWND dialog) {
    listBox = GetDlgItem(dialog, IDC_KIVREL_LIST);
    nameEdit = GetICustEdit(GetDlgItem(dialog, IDC_KIVREL_NAME_EDIT));
    argumentSpinner =
        SetupIntSpinner(dialog, IDC_KIVREL_ARGUMENT_SPIN, IDC_KIVREL_ARGUMENT_EDIT, 0, maximumArgument, 0);
    argumentEdit = GetICustEdit(GetDlgItem(dialog, IDC_KIVREL_ARGUMENT_EDIT));
    FillList();
}

void KivrelControlDlg::ReleaseControls() {
    DeleteAllRefs();
    ReleaseICustEdit(nameEdit);
    ReleaseICustEdit(argumentEdit);
    ReleaseISpinner(argumentSpinner);
    // Nulling the pointers makes NotifyRefChanged and ShowSelected stop touching the closed
    // window's controls.
    nameEdit = argumentEdit = nullptr;
    argumentSpinner = nullptr;
    listBox = nullptr;
}

void KivrelControlDlg::FillList() {
    IKivrel* c = kivrel();
    // The selection is read before LB_RESETCONTENT clears it and is set back afterwards; -1 (no
    // selection) stays -1.
    const int selected = SelectedRow();
    SendMessageW(listBox, LB_RESETCONTENT, 0, 0);
    for (int i = 0, n = c ? c->GetControllerCount() : 0; i < n; ++i) {
        const MSTR name = c->SubAnimName(i);
        SendMessageW(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    SelectRow(selected);
}

int KivrelControlDlg::SelectedRow() const { return int(SendMessageW(listBox, LB_GETCURSEL, 0, 0)); }

void KivrelControlDlg::SelectRow(int row) { SendMessageW(listBox, LB_SETCURSEL, WPARAM(row), 0); }

void KivrelControlDlg::ShowSelected() {
    IKivrel* c = kivrel();
    const int row = SelectedRow();
    // With no controller or no selected row (-1), the fields show empty text and 0.
    const bool shown = c && row >= 0;
    if (nameEdit)
        nameEdit->SetText(shown ? c->GetEntryName(row).c_str() : u"");
    if (argumentSpinner)
        argumentSpinner->SetValue(shown ? c->GetEntryArgument(row) : 0, FALSE);
}

bool KivrelControlDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) {
        // Every WM_COMMAND counts as handled, even the ones OnCommand ignores.
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return true;
    }
    if (message == CC_SPINNER_CHANGE && LOWORD(wParam) == IDC_KIVREL_ARGUMENT_SPIN) {
        const int row = SelectedRow();
        if (IKivrel* c = kivrel(); c && row >= 0)
            c->SetEntryArgument(row, argumentSpinner->GetIVal());
        return true;
    }
    return false;
}

void KivrelControlDlg::OnCommand(int id, int code) {
    IKivrel* c = kivrel();
    if (!c)
        return;
    const int row = SelectedRow();
    switch (id) {
    case IDC_KIVREL_ADD:
        c->AppendNewController();
        // The new entry is the last row; selecting it needs the list to hold that row already,
        // which the controller's change message adds.
        SelectRow(c->GetControllerCount() - 1);
        ShowSelected();
        break;
    case IDC_KIVREL_DELETE:
        if (row < 0)
            return;
        c->RemoveController(row);
        // Deleting row 2 of 3 leaves 2 rows, so min(2, 1) selects the new last row 1; deleting the
        // only row gives min(0, -1) = -1, no selection.
        SelectRow(std::min(row, int(SendMessageW(listBox, LB_GETCOUNT, 0, 0)) - 1));
        ShowSelected();
        break;
    case IDC_KIVREL_CLEAR:
        // n is read once and row 0 is removed n times, since the indices shift down after each
        // removal.
        for (int i = 0, n = c->GetControllerCount(); i < n; ++i)
            c->RemoveController(0);
        ShowSelected();
        break;
    case IDC_KIVREL_LIST:
        // A double click selects like a click, then falls through to make that row active.
        if (code == LBN_SELCHANGE)
            ShowSelected();
        if (code != LBN_DBLCLK)
            break;
        [[fallthrough]];
    case IDC_KIVREL_SET_ACTIVE:
        if (row < 0)
            return;
        c->SetActiveIndex(row);
        SelectRow(row);
        break;
    case IDC_KIVREL_CLEAR_ACTIVE:
        // -1 leaves no entry active.
        c->SetActiveIndex(-1);
        break;
    case IDC_KIVREL_NAME_EDIT:
        if (code == EN_CHANGE && row >= 0 && nameEdit) {
            MCHAR text[nameCapacity] = {};
            // The zeroed buffer of nameCapacity units bounds how much of the name is read.
            nameEdit->GetText(text, nameCapacity);
            c->SetEntryName(row, text);
        }
        break;
    default:
        break;
    }
}
