#include "host/qt/qmax_toolbar.h"

namespace MaxSDK {
inline namespace qt5 {

QmaxToolBar::QmaxToolBar(const QString& objectName, const QString& title, QWidget* parent) : QToolBar(title, parent) {
    setObjectName(objectName);
}

QmaxToolBar::~QmaxToolBar() = default;

}  // namespace qt5
}  // namespace MaxSDK
