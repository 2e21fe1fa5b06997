#include "host/qt/main_window.h"

#include "host/interface.h"
#include "host/qmax_main_window.h"

namespace hoststub {
inline namespace qt5 {

HostMainWindow::HostMainWindow() {
    setObjectName(QStringLiteral("HostMainWindow"));
    setWindowTitle(QStringLiteral("uvkhost"));
    hoststub::set_qmax_main_window(this);
}

HostMainWindow::~HostMainWindow() {
    if (GetCOREInterface()->GetQmaxMainWindow() == this)
        hoststub::set_qmax_main_window(nullptr);
}

}  // namespace qt5
}  // namespace hoststub
