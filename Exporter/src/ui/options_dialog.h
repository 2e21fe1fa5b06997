// The exporter's options dialog (form "ExplortOptions"): edits every stored field of UserSettings. It has no parent
// and is shown modeless. Each show loads the widgets from the settings; OK stores them, saves the settings file (a
// failure warns, the values stay in memory) and refreshes the node-information overlay; Cancel changes nothing.
#pragma once

#include <QDialog>

#include "ui_ExplortOptions.h"

class QOptionsDlg : public QDialog, public Ui_ExplortOptions {
public:
    QOptionsDlg();

    // A format version other than 10 or 11 leaves the format box as it was.
    void loadSettings();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
};
