// The host's main window (Qt 5). The host makes one when it runs with a user interface; plug-ins dock their
// toolbars in it. It owns what is docked: destroying it destroys their toolbars. User-interface thread only.
#pragma once

#include <QMainWindow>

#include "host/qt/qt5_api.h"

namespace hoststub {
inline namespace qt5 {

// While it lives, Interface::GetQmaxMainWindow answers it; the host makes one at a time.
class HOSTQT5_API HostMainWindow : public QMainWindow {
public:
    HostMainWindow();
    ~HostMainWindow() override;
};

}  // namespace qt5
}  // namespace hoststub

