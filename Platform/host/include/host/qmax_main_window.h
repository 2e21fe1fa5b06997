// The host's main Qt window, as Interface::GetQmaxMainWindow gives it. The Qt host window libraries (one Qt version
// per process) register their window here; the stand-in itself holds only the pointer and never uses Qt.
#pragma once

#include "host/types.h"

class QMainWindow;

namespace hoststub {

// Null unregisters; the caller keeps ownership.
HOSTSTUB_API void set_qmax_main_window(QMainWindow* window);

}  // namespace hoststub
