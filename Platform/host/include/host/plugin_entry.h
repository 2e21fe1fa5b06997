// The entry points a plug-in module exports, by these C names. The host calls DllMain with DLL_PROCESS_ATTACH
// first, then LibVersion, LibNumberClasses and LibClassDesc(0 .. n-1), LibDescription and LibInit; a module
// without class descriptors leaves out LibNumberClasses and LibClassDesc, and LibInit is optional.
// At unload the host calls DllMain with DLL_PROCESS_DETACH.
#pragma once

#include "host/class_desc.h"
#include "win32/dll_main.h"

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

PLUGIN_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
PLUGIN_EXPORT const MCHAR* LibDescription();
PLUGIN_EXPORT int LibNumberClasses();
PLUGIN_EXPORT ClassDesc* LibClassDesc(int i);
PLUGIN_EXPORT ULONG LibVersion();
// Non-zero when the module is ready; zero makes the host unload it.
PLUGIN_EXPORT int LibInit();
