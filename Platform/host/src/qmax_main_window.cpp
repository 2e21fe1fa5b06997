#include "host/qmax_main_window.h"

#include "host/interface.h"

namespace {

QMainWindow*& main_window() {
    static QMainWindow* window = nullptr;
    return window;
}

}  // namespace

QMainWindow* Interface::GetQmaxMainWindow() { return main_window(); }

namespace hoststub {

void set_qmax_main_window(QMainWindow* window) { main_window() = window; }

}  // namespace hoststub
