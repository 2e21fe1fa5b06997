// StatDlg: the statistics of a finished model, titled "Model Info", on the errors dialog's template.
#pragma once

#include <string>

#include "ma/wtl_dialog.h"
#include "nodes/root_node.h"
#include "utils/statistics.h"

class StatDlg : public ma::WTLDialog<StatDlg> {
public:
    // The text is made here, from the model as it is now; empty without a model.
    explicit StatDlg(model::RootNode* root);

    // Shown modally when ready; silently nothing otherwise.
    void show();
    const std::string& text() const { return text_; }

    INT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

private:
    std::string text_;
};

// One line per entry, "name = value", indented four blanks a level, children after their parent in order.
std::string statisticsText(const model::StatisticsEntry& top);
