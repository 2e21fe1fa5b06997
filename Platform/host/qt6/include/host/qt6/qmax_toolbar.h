// The host's toolbar base for plug-in toolbars in the main Qt window (Qt 6).
#pragma once

#include <QToolBar>

#include "host/qt6/export.h"

namespace MaxSDK {

class HOSTQT6_API QmaxToolBar : public QToolBar {
public:
    // The object name and window title given; docking it is left to the caller (QMainWindow::addToolBar).
    QmaxToolBar(const QString& objectName, const QString& title, QWidget* parent = nullptr);
};

}  // namespace MaxSDK
