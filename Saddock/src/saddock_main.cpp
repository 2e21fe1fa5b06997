// Saddock's entry points. The library has no class descriptors; its script functions register themselves when
// the module loads.
#include "host.h"

namespace {

HINSTANCE hInstance = nullptr;

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        hInstance = instance;
    return TRUE;
}

const MCHAR* LibDescription() { return u"Saddock Library"; }

int LibInit() { return TRUE; }

// The version word of the host SDK the library is built against: release 24000, API 60, revision 0.
ULONG LibVersion() { return 0x5DC03C00; }
