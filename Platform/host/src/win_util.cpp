/*
 * Centres a window over its parent, or over the primary screen when no parent is given, keeping
 * its size; returns FALSE if either rectangle can't be read.
 */
#include "host/win_util.h"

#include "win32/display.h"

BOOL CenterWindow(HWND child, HWND parent) {
    RECT own, over;
    if (!GetWindowRect(child, &own))
        return FALSE;
    if (parent) {
        if (!GetWindowRect(parent, &over))
            return FALSE;
    } else {
        over = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    const LONG width = own.right - own.left, height = own.bottom - own.top;
    const LONG left = over.left + (over.right - over.left - width) / 2;
    const LONG top = over.top + (over.bottom - over.top - height) / 2;
    return MoveWindow(child, left, top, width, height, TRUE);
}
