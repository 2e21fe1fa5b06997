// ErrorsDlg: shows the export error list, which decides whether an export writes its file.
#pragma once

#include "ma/wtl_dialog.h"

class ErrorsDlg : public ma::WTLDialog<ErrorsDlg> {
public:
    ErrorsDlg();

    // False when the list is empty. Otherwise shows every entry (when ready), empties the list and is true.
    bool show();

    INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
};
