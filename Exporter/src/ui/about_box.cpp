#include "ui/about_box.h"

#include <QMessageBox>

#include "host/qt6/modal_boxes.h"

void showAboutBox(const char* pluginVersion) {
    const QString text = QString::asprintf("Torvane version %s.\n", pluginVersion) +
                         "Brindlemark Model Exporter.\n"
                         "Writes the host scene as a UVK model file.";
    QMessageBox box(QMessageBox::Information, "Torvane", text, QMessageBox::Ok);
    hoststub::qt6::run_modal_box(box);
}
