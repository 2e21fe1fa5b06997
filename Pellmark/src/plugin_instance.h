// The module handle that the host gave the plug-in (null until DllMain runs); class descriptors answer it.
#pragma once

#include "win32/types.h"

extern HINSTANCE pluginInstance;
