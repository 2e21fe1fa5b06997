#include "host/qt6/host_main_window.h"

#include "host/interface.h"
#include "host/qmax_main_window.h"
#include "host/scene.h"

namespace hoststub::qt6 {

HostMainWindow::HostMainWindow(const MSTR& iconsDir, const MSTR& helpDir) {
    setObjectName("HostMainWindow");
    hoststub::set_dir(APP_ICONS_DIR, iconsDir);
    hoststub::set_dir(APP_HELP_DIR, helpDir);
    hoststub::set_qmax_main_window(this);
}

HostMainWindow::~HostMainWindow() {
    if (GetCOREInterface()->GetQmaxMainWindow() == this)
        hoststub::set_qmax_main_window(nullptr);
}

}  // namespace hoststub::qt6
