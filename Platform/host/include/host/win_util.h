// Window helpers of the host's utility library.
#pragma once

#include "host/types.h"
#include "win32/window.h"

// Moves the top-level window `child` so that its centre is the centre of `parent` (of the screen when `parent`
// is null); keeps its size. FALSE for a window that is not live.
HOSTSTUB_API BOOL CenterWindow(HWND child, HWND parent);
