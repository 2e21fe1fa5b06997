#include "ui/options_dialog.h"

#include <algorithm>
#include <iterator>

#include "settings/user_settings.h"
#include "ui/text_drawer.h"

namespace {

// Format version of each item of the format box, in item order.
constexpr std::uint16_t kFormatVersions[] = {10, 11};

}  // namespace

QOptionsDlg::QOptionsDlg() : QDialog(nullptr) { setupUi(this); }

void QOptionsDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    loadSettings();
}

void QOptionsDlg::loadSettings() {
    const UserSettings& settings = UserSettings::instance();
    for (int item = 0; item < static_cast<int>(std::size(kFormatVersions)); ++item)
        if (kFormatVersions[item] == settings.getExportVersion())
            exportVersion->setCurrentIndex(item);
    smoothNormals->setCurrentIndex(static_cast<int>(settings.getSmoothNormals()));
    modelScale->setCurrentIndex(settings.getModelScale());
    runViewerAfterExport->setChecked(settings.getRunViewerAfterExport());
    exportHiddenObjects->setChecked(settings.getExportHiddenObjects());
    errorOnInvalidUserDefs->setChecked(settings.getErrorOnInvalidUserDefs());
    showExportStat->setChecked(settings.getShowExportStat());
    showNodeInfo->setChecked(settings.getShowNodeInfo());
    viewerPath->setText(QString::fromStdU16String(settings.getViewerPath()));
    viewerArgs->setText(QString::fromStdU16String(settings.getViewerArgs()));
    viewerWorkDir->setText(QString::fromStdU16String(settings.getViewerWorkDir()));
}

void QOptionsDlg::accept() {
    QDialog::accept();
    UserSettings& settings = UserSettings::instance();
    settings.setExportVersion(kFormatVersions[exportVersion->currentIndex() == 1 ? 1 : 0]);
    settings.setSmoothNormals(static_cast<std::uint32_t>(std::max(smoothNormals->currentIndex(), 0)));
    settings.setRunViewerAfterExport(runViewerAfterExport->isChecked());
    settings.setViewerPath(viewerPath->text().toStdU16String());
    settings.setViewerArgs(viewerArgs->text().toStdU16String());
    settings.setViewerWorkDir(viewerWorkDir->text().toStdU16String());
    settings.setExportHiddenObjects(exportHiddenObjects->isChecked());
    settings.setErrorOnInvalidUserDefs(errorOnInvalidUserDefs->isChecked());
    settings.setShowExportStat(showExportStat->isChecked());
    settings.setShowNodeInfo(showNodeInfo->isChecked());
    settings.setModelScale(std::max(modelScale->currentIndex(), 0));
    settings.save();
    TextDrawer::refresh();
    close();
}
