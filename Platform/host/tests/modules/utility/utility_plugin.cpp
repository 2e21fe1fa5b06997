// A plug-in module with global utilities for the host's start-up tests. It registers its resources under the
// handle DllMain receives, as a real module's are found by it; "keeper" shows a page from them while it runs.
#include <string>

#include "host.h"
#include "host/testing/calls.h"
#include "win32.h"

namespace {

// Set on attach. Keeper loads its string and page template under this handle, which is where
// DllMain registers them.
HINSTANCE moduleInstance = nullptr;
// The resource ID of the dialog template that DllMain registers and Keeper shows.
constexpr WORD pageTemplate = 102;

void note(const std::string& what) { hoststub::testing::note_call("utility: " + what); }

INT_PTR page_procedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class Keeper : public GUP {
public:
    DWORD Start() override {
        MCHAR name[32];
        // Loads string 1, registered as "Keeper page". The returned length limits the text that is
        // noted.
        const int length = LoadStringW(moduleInstance, 1, name, 32);
        note("keeper Start " + std::string(name, name + length));
        // The page handle is kept so Stop can delete the page.
        page_ = GetCOREInterface()->AddRollupPage(moduleInstance, MAKEINTRESOURCEW(pageTemplate), page_procedure,
                                                  name);
        // Returns KEEP, unlike Quitter's NOKEEP.
        return GUPRESULT_KEEP;
    }
    void Stop() override {
        note("keeper Stop");
        GetCOREInterface()->DeleteRollupPage(page_);
    }
    void DeleteThis() override {
        note("keeper DeleteThis");
        delete this;
    }

private:
    HWND page_ = nullptr;
};

class Quitter : public GUP {
public:
    DWORD Start() override {
        note("quitter Start");
        return GUPRESULT_NOKEEP;
    }
    void Stop() override { note("quitter Stop"); }
    void DeleteThis() override {
        note("quitter DeleteThis");
        delete this;
    }
};

// The class ID is 0x7701 with the given second word. Every class shares one class name.
template <class T>
class Desc : public ClassDesc2 {
public:
    Desc(SClass_ID sid, ULONG id) : sid_(sid), id_(id) {}
    int IsPublic() override { return TRUE; }
    void* Create(BOOL) override { return new T; }
    const MCHAR* ClassName() override { return u"Utility sample"; }
    SClass_ID SuperClassID() override { return sid_; }
    Class_ID ClassID() override { return Class_ID(0x7701, id_); }
    const MCHAR* Category() override { return u"Samples"; }

private:
    SClass_ID sid_;
    ULONG id_;
};

Desc<Keeper> keeper(GUP_CLASS_ID, 1);
Desc<Quitter> quitter(GUP_CLASS_ID, 2);
Desc<Quitter> notStarted(UTILITY_CLASS_ID, 3);  // a utility of the panel, not a global one

}  // namespace

// On attach, registers string 1 and the dialog template under this module's handle so that
// LoadStringW and AddRollupPage find them. On detach, the module's resources are dropped.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        moduleInstance = instance;
        const win32stub::StringResource strings[] = {{1, u"Keeper page"}};
        win32stub::register_string_resources(instance, strings);
        win32stub::register_dialog_resource(
            instance, pageTemplate,
            win32stub::DialogTemplateBuilder(u"", WS_CHILD, 0, 0, 120, 44)
                .font(8, u"MS Shell Dlg")
                .control(1000, DIALOG_CLASS_BUTTON, u"Make Cool", 0, 35, 7, 51, 13)
                .bytes());
    } else if (reason == DLL_PROCESS_DETACH) {
        win32stub::forget_module_resources(instance);
    }
    return TRUE;
}

const MCHAR* LibDescription() { return u"Utility sample"; }
ULONG LibVersion() { return 1; }
int LibNumberClasses() { return 3; }
ClassDesc* LibClassDesc(int i) {
    // Index 0 is the panel utility, followed by the two global ones.
    ClassDesc* classes[] = {&notStarted, &keeper, &quitter};
    return i >= 0 && i < 3 ? classes[i] : nullptr;
}
