// Kivrel's entry points: the library's description, version and class descriptors.
#include "host/plugin_entry.h"
#include "kivrel_class_descs.h"
#include "kivrel_gup.h"
#include "kivrel_resources.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        setKivrelModuleHandle(instance);
    else if (reason == DLL_PROCESS_DETACH)
        setKivrelModuleHandle(nullptr);
    return TRUE;
}

const MCHAR* LibDescription() { return loadResourceString(1); }

int LibNumberClasses() { return 8; }

ClassDesc* LibClassDesc(int i) {
    switch (i) {
    case 0: return &kivrelGUPDesc;
    case 1: return &floatKivrelDesc;
    case 2: return &point3KivrelDesc;
    case 3: return &positionKivrelDesc;
    case 4: return &rotationKivrelDesc;
    case 5: return &scaleKivrelDesc;
    case 6: return &visibilityKivrelDesc;
    case 7: return &kivrelManagerDesc;
    default: return nullptr;
    }
}

// The version word of the host SDK the library is built against: release 22000, API 55, revision 0.
ULONG LibVersion() { return 0x55F03700; }
