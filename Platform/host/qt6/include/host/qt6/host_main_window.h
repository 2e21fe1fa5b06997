// The host's main Qt window (Qt 6), as a host with a user interface has it once it has started: while it lives it is
// what Interface::GetQmaxMainWindow gives, and the host's icon and help folders are set. Needs a QApplication.
#pragma once

#include <QMainWindow>

#include "host/qt6/export.h"
#include "host/types.h"

namespace hoststub::qt6 {

class HOSTQT6_API HostMainWindow : public QMainWindow {
public:
    // Folders in drive form: where the host keeps toolbar icons (APP_ICONS_DIR) and help pages (APP_HELP_DIR).
    HostMainWindow(const MSTR& iconsDir, const MSTR& helpDir);
    ~HostMainWindow() override;
};

}  // namespace hoststub::qt6
