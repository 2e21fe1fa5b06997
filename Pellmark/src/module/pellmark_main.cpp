// Pellmark's entry points. The utility's descriptor (index 0) is not part of the module yet, so the host keeps
// only the material attribute's.
#include "host/plugin_entry.h"
#include "material_attrib_class_desc.h"
#include "plugin_instance.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    pluginInstance = instance;
    return TRUE;
}

const MCHAR* LibDescription() { return u"Pellmark"; }

int LibNumberClasses() { return 2; }

ClassDesc* LibClassDesc(int i) { return i == 1 ? getMaterialAttribClassDesc() : nullptr; }

// The version word of the host SDK the plug-in is built against: release 28000, API 68, revision 0.
ULONG LibVersion() { return 0x6D604400; }

int LibInit() { return TRUE; }
