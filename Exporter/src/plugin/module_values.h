// The plug-in module's process-wide values.
#pragma once

#include <cstdint>

#include "win32/types.h"

// The module's own handle, stored by DllMain; the class descriptors answer it and dialogs load their templates
// from it. Null until DllMain ran.
extern HINSTANCE hInstance;
// The module's file version "major.minor.build.revision", filled once by DllMain.
extern char pluginVersion[64];
// Set while an export runs, whichever exporter object runs it; refuses a nested export.
extern std::uint32_t exportInProgress;
