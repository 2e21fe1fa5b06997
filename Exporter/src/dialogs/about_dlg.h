// The exporter's About box, centred over the window the host gives.
#pragma once

#include "win32/types.h"

void showAboutDialog(HWND parent);
