/*
 * Turns the model's statistics tree into indented text when the dialog object is made, then shows
 * that text in the report dialog under the title "Model Info".
 */
#include "dialogs/stat_dlg.h"

#include "dialogs/dialog_ids.h"
#include "dialogs/report_dialog.h"

namespace {

// Depth first: the entry's own line, then each child one level deeper; e.g. "Model = 1" with child
// "Nodes = 3" gives "Model = 1\r\n    Nodes = 3\r\n".
void appendEntry(const model::StatisticsEntry& entry, std::size_t level, std::string& text) {
    text.append(4 * level, ' ');
    text += entry.name + " = " + entry.value + "\r\n";
    for (const model::StatisticsEntry* child = entry.firstChild; child; child = child->nextSibling)
        appendEntry(*child, level + 1, text);
}

}  // namespace

std::string statisticsText(const model::StatisticsEntry& top) {
    std::string text;
    appendEntry(top, 0, text);
    return text;
}

StatDlg::StatDlg(model::RootNode* root) : WTLDialog(kReportDialogTemplate) {
    if (!root)
        return;
    if (std::unique_ptr<model::StatisticsEntry> top = model::calcStatistics(root))
        text_ = statisticsText(*top);
}

void StatDlg::show() { runModal(); }

INT_PTR StatDlg::handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        setReportText(dialog, text_);
        // Replaces the template's "Errors" caption.
        SetWindowTextW(dialog, u"Model Info");
        return TRUE;
    }
    return handleReportDialogMessage(dialog, message, wParam);
}
