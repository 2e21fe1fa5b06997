// The export toolbar "KXExportToolbar", docked in the top tool-bar area of the host's main window, with the buttons
// Export, Options, Help and About. The Export button runs the toolbar's own exporter object, the same one for every
// press; Options shows the options dialog that the toolbar made (modeless, the same dialog each time). The main
// window owns the toolbar (Qt parent); the toolbar owns its exporter and the dialog.
#pragma once

#include <QToolButton>
#include <memory>

#include "host/qt6/qmax_toolbar.h"
#include "plugin/kx_model_exporter.h"
#include "ui/options_dialog.h"

class QExportToolbar : public MaxSDK::QmaxToolBar {
public:
    QExportToolbar();
    ~QExportToolbar() override;

private:
    QToolButton* makeButton(const QString& toolTip, const char16_t* iconFile);

    KXModelExporter exporter_;
    std::unique_ptr<QOptionsDlg> options_;
};
