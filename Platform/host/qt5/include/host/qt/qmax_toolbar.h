// The host's toolbar class (Qt 5): a QToolBar named for the host's layout, which plug-ins make with the main
// window as parent and add to it themselves. User-interface thread only.
#pragma once

#include <QString>
#include <QToolBar>

#include "host/qt/qt5_api.h"

namespace MaxSDK {
inline namespace qt5 {

class HOSTQT5_API QmaxToolBar : public QToolBar {
public:
    // `objectName` keeps the toolbar's place in saved layouts; `title` is what the host shows for it.
    QmaxToolBar(const QString& objectName, const QString& title, QWidget* parent = nullptr);
    ~QmaxToolBar() override;
};

}  // namespace qt5
}  // namespace MaxSDK
