#include "host/qt/main_window.h"

namespace {

QMainWindow* current = nullptr;

}  // namespace

namespace hoststub {
inline namespace qt5 {

HostMainWindow::HostMainWindow() {
    setObjectName(QStringLiteral("HostMainWindow"));
    setWindowTitle(QStringLiteral("uvkhost"));
    current = this;
}

HostMainWindow::~HostMainWindow() {
    if (current == this)
        current = nullptr;
}

}  // namespace qt5
}  // namespace hoststub

inline namespace qt5 {

QMainWindow* GetQmaxMainWindow() { return current; }

}  // namespace qt5
