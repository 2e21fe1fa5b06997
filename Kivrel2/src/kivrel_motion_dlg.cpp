/*
 * Routes the motion panel page's messages: setup on init, release on destroy, and all others to
 * HandleMessage, whose true becomes TRUE.
 */
#include "kivrel_motion_dlg.h"

INT_PTR KivrelControlMotionDlg::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitControls(window);
        return TRUE;
    case WM_DESTROY:
        ReleaseControls();
        return TRUE;
    default:
        return HandleMessage(message, wParam, lParam) ? TRUE : FALSE;
    }
}
