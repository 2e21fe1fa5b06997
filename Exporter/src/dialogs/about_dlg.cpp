/*
 * Shows the About box modally from the template registered under the module handle, centred over
 * its parent when it opens; OK closes it with result 1.
 */
#include "dialogs/about_dlg.h"

#include "dialogs/dialog_ids.h"
#include "host/win_util.h"
#include "plugin/module_values.h"
#include "win32/dialogs.h"
#include "win32/window.h"

namespace {

INT_PTR aboutProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CenterWindow(hwnd, GetParent(hwnd));
        return TRUE;
    // Every command counts as handled, but only OK ends the dialog.
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            EndDialog(hwnd, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void showAboutDialog(HWND parent) {
    DialogBoxParamW(hInstance, MAKEINTRESOURCEW(kAboutDialogTemplate), parent, aboutProc, 0);
}
