// Torvane's entry points: the module's description, version and class descriptors, and its load-time set-up.
#include <clocale>

#include "dialogs/dialog_resources.h"
#include "host/notify.h"
#include "host/plugin_entry.h"
#include "kx/path.h"
#include "plugin/kx_model_exporter_class_desc.h"
#include "plugin/module_values.h"
#include "ui/kx_toolbar_class_desc.h"
#include "ui/text_drawer.h"
#include "win32/modules.h"

namespace {

void onSelectionSetChanged(void*, NotifyInfo*) { TextDrawer::refresh(); }

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    hInstance = instance;
    if (reason == DLL_PROCESS_ATTACH) {
        // Numbers are read and written with '.' whatever the user's locale.
        std::setlocale(LC_NUMERIC, "en_US.UTF-8");
        RegisterNotification(onSelectionSetChanged, nullptr, NOTIFY_SELECTIONSET_CHANGED);
        registerDialogResources(instance);
        win32stub::register_version_resource(instance, TORVANE_VERSION_MAJOR, TORVANE_VERSION_MINOR,
                                             TORVANE_VERSION_BUILD, TORVANE_VERSION_REVISION);
        WCHAR path[260];
        GetModuleFileNameW(instance, path, 260);
        get_file_version(path, pluginVersion, sizeof pluginVersion);
    } else if (reason == DLL_PROCESS_DETACH) {
        forgetDialogResources(instance);
    }
    return TRUE;
}

const MCHAR* LibDescription() { return u"kxModel export"; }

int LibNumberClasses() { return 2; }

ClassDesc* LibClassDesc(int i) {
    switch (i) {
    case 0: return getKXModelExporterClassDesc();
    case 1: return getKXToolbarClassDesc();
    default: return nullptr;
    }
}

// The version word of the host SDK the plug-in is built against: release 27000, API 66, revision 0.
ULONG LibVersion() { return 0x69784200; }
