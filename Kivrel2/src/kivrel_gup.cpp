#include "kivrel_gup.h"

#include <optional>
#include <string>

#include "arg_toolbar_module.h"
#include "argument_toolbar_link.h"
#include "host/interface.h"
#include "kivrel_manager.h"
#include "kivrel_resources.h"
#include "win32/modules.h"

namespace {

KivrelGUP* theGUP = nullptr;

struct ToolbarModule {
    CreateArgToolbarFn create = nullptr;
    SetArgToolbarValueFn setValue = nullptr;
    ReleaseArgToolbarFn release = nullptr;
};

template <class Entry>
Entry entryPoint(HMODULE module, const char* name) {
    // Through void (*)(), the one function type that converts to any other without a warning.
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Loaded once, from the "qt5" folder beside this module, and never unloaded: the main window keeps the toolbar
// (its code included) until it closes. Null when the module or one of its entry points is missing.
const ToolbarModule* toolbarModule() {
    static const std::optional<ToolbarModule> loaded = []() -> std::optional<ToolbarModule> {
        WCHAR self[MAX_PATH];
        const DWORD length = GetModuleFileNameW(kivrelModuleHandle(), self, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return std::nullopt;
        std::u16string path(self, length);
        path.erase(path.find_last_of(u"\\/") + 1);
        path += kArgToolbarModule;
        HMODULE module = LoadLibraryW(path.c_str());
        if (!module)
            return std::nullopt;
        const ToolbarModule entries{entryPoint<CreateArgToolbarFn>(module, "CreateArgToolbar"),
                                    entryPoint<SetArgToolbarValueFn>(module, "SetArgToolbarValue"),
                                    entryPoint<ReleaseArgToolbarFn>(module, "ReleaseArgToolbar")};
        if (!entries.create || !entries.setValue || !entries.release) {
            FreeLibrary(module);
            return std::nullopt;
        }
        return entries;
    }();
    return loaded ? &*loaded : nullptr;
}

void argumentFromToolbar(int argument) { kivrelManager().SetCurrentArgument(argument); }

}  // namespace

KivrelGUP::KivrelGUP() {
    theGUP = this;
    connectArgumentToolbar(&KivrelGUP::showArgument);
}

KivrelGUP::~KivrelGUP() {
    connectArgumentToolbar(nullptr);
    if (toolbar)
        toolbarModule()->release(toolbar);
    theGUP = nullptr;
}

DWORD KivrelGUP::Start() {
    QMainWindow* window = GetCOREInterface()->GetQmaxMainWindow();
    const ToolbarModule* module = window ? toolbarModule() : nullptr;
    if (module) {
        // A second start docks a second toolbar; the first one stops following.
        if (toolbar)
            module->release(toolbar);
        toolbar = module->create(window, &argumentFromToolbar);
    }
    return GUPRESULT_KEEP;
}

void KivrelGUP::DeleteThis() { delete this; }

KivrelGUP& KivrelGUP::instance() { return theGUP ? *theGUP : *new KivrelGUP; }

void KivrelGUP::showArgument(int argument) {
    if (theGUP && theGUP->toolbar)
        toolbarModule()->setValue(theGUP->toolbar, argument);
}

const MCHAR* KivrelGUPClassDesc::ClassName() { return loadResourceString(14); }
const MCHAR* KivrelGUPClassDesc::Category() { return loadResourceString(2); }
HINSTANCE KivrelGUPClassDesc::HInstance() { return kivrelModuleHandle(); }

KivrelGUPClassDesc kivrelGUPDesc;
