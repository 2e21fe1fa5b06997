/*
 * Shows the export error list in the report dialog, one "Error:" paragraph per entry, and empties
 * the list once the dialog closes.
 */
#include "dialogs/errors_dlg.h"

#include "dialogs/dialog_ids.h"
#include "dialogs/report_dialog.h"
#include "errors/export_errors.h"

ErrorsDlg::ErrorsDlg() : WTLDialog(kReportDialogTemplate) {}

bool ErrorsDlg::show() {
    kx::vector<std::string>& errors = exportErrorList();
    if (errors.empty())
        return false;
    runModal();
    // Cleared only after the modal run returns, so the dialog's init still sees every entry.
    errors.clear();
    return true;
}

INT_PTR ErrorsDlg::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        std::string text;
        for (const std::string& entry : exportErrorList())
            text += "Error: " + entry + "\r\n\r\n";
        setReportText(dialog, text);
        return TRUE;
    }
    return handleReportDialogMessage(dialog, message, wParam);
}
