#include "ui/export_toolbar.h"

#include <QMainWindow>

#include "host/interface.h"
#include "plugin/module_values.h"
#include "ui/about_box.h"
#include "ui/help_page.h"
#include "ui/icon_file.h"

QExportToolbar::QExportToolbar()
    : MaxSDK::QmaxToolBar("KXExportToolbar", "KXExportToolbar", GetCOREInterface()->GetQmaxMainWindow()) {
    QToolButton* exportButton = makeButton("Export", u"/export.png");
    QToolButton* optionsButton = makeButton("Options", u"/options.png");
    QToolButton* aboutButton = makeButton("About", u"/about.png");
    QToolButton* helpButton = makeButton("Help", u"/help.png");
    options_ = std::make_unique<QOptionsDlg>();

    addWidget(exportButton);
    addWidget(optionsButton);
    addWidget(helpButton);
    addWidget(aboutButton);

    connect(exportButton, &QToolButton::released, this,
            [this] { exporter_.DoExport(nullptr, nullptr, GetCOREInterface(), TRUE, 0); });
    connect(optionsButton, &QToolButton::released, this, [this] { options_->show(); });
    connect(helpButton, &QToolButton::released, this, [] { openHelpPage(); });
    connect(aboutButton, &QToolButton::released, this, [] { showAboutBox(pluginVersion); });

    if (QMainWindow* mainWindow = GetCOREInterface()->GetQmaxMainWindow())
        mainWindow->addToolBar(Qt::TopToolBarArea, this);
}

QExportToolbar::~QExportToolbar() = default;

QToolButton* QExportToolbar::makeButton(const QString& toolTip, const char16_t* iconFile) {
    auto* button = new QToolButton(this);
    button->setToolTip(toolTip);
    button->setIcon(loadIconFile(MSTR(GetCOREInterface()->GetDir(APP_ICONS_DIR)) + iconFile));
    return button;
}
