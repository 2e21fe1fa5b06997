/*
 * Message handling and text filling shared by the errors and statistics dialogs on the report
 * template.
 */
#include "dialogs/report_dialog.h"

#include "dialogs/dialog_ids.h"
#include "kx/utf8.h"
#include "win32/dialogs.h"

INT_PTR handleReportDialogMessage(HWND dialog, UINT message, WPARAM wParam) {
    switch (message) {
    case WM_CLOSE:
        EndDialog(dialog, 1);
        return TRUE;
    case WM_DESTROY:
        return TRUE;
    case WM_COMMAND:
        // Only a click of OK (notification code 0) ends the dialog; other commands fall through to
        // default handling.
        if (LOWORD(wParam) != IDOK || HIWORD(wParam) != 0)
            return FALSE;
        EndDialog(dialog, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

void setReportText(HWND dialog, const std::string& utf8Text) {
    // The wide copy lives until the synchronous WM_SETTEXT returns.
    const std::u16string wide = utf8_to_wide(utf8Text.c_str());
    SendDlgItemMessageW(dialog, kReportTextId, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}
