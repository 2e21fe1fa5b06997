#include "host/qt6/qmax_toolbar.h"

namespace MaxSDK {

QmaxToolBar::QmaxToolBar(const QString& objectName, const QString& title, QWidget* parent) : QToolBar(title, parent) {
    setObjectName(objectName);
}

}  // namespace MaxSDK
