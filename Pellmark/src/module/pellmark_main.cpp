// Pellmark's entry points: the library's description, version and class descriptors. The module's resources are
// registered with the platform while it is attached.
#include "host/plugin_entry.h"
#include "material_attrib_class_desc.h"
#include "pellmark_utility.h"
#include "pellmark_resources.h"
#include "plugin_instance.h"
#include "resource_ids.h"
#include "win32/dll_main.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    pluginInstance = instance;
    if (reason == DLL_PROCESS_ATTACH)
        registerPellmarkResources(instance);
    else if (reason == DLL_PROCESS_DETACH)
        forgetPellmarkResources(instance);
    return TRUE;
}

const MCHAR* LibDescription() { return loadPellmarkString(IDS_LIB_DESCRIPTION); }

int LibNumberClasses() { return 2; }

ClassDesc* LibClassDesc(int i) {
    switch (i) {
    case 0: return getPellmarkClassDesc();
    case 1: return getMaterialAttribClassDesc();
    default: return nullptr;
    }
}

// The version word of the host SDK the plug-in is built against: release 28000, API 68, revision 0.
ULONG LibVersion() { return 0x6D604400; }

int LibInit() { return TRUE; }
