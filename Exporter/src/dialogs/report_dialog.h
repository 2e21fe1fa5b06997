// What the errors and statistics dialogs answer alike on their shared template: OK and the close command end
// the dialog with 1.
#pragma once

#include <string>

#include "win32/window.h"

// FALSE for a message it does not handle.
INT_PTR handleReportDialogMessage(HWND dialog, UINT message, WPARAM wParam);
// The report edit's text, given in UTF-8.
void setReportText(HWND dialog, const std::string& utf8Text);
