// KivrelGUP: the global utility plug-in that makes the argument toolbar when the host starts with its user
// interface, and its class descriptor. The toolbar is Qt 5 code in a module of its own (arg_toolbar_module.h),
// loaded on the first start with a main window. At most one GUP exists; while it has a live toolbar, every change
// of the current argument shows there. The toolbar belongs to the host's main window: when the window destroys
// it first, the changes are shown nowhere. Host user-interface thread only.
#pragma once

#include "host/class_desc.h"
#include "host/gup.h"

inline constexpr Class_ID KIVREL_GUP_CLASS_ID{0x247e7165, 0x7eaf6341};

class KivrelGUP : public GUP {
public:
    KivrelGUP();
    ~KivrelGUP() override;

    // Makes the toolbar in the host's main window (none without one, or without the toolbar's module); 0 keeps
    // the plug-in loaded.
    DWORD Start() override;
    void Stop() override {}
    // Deletes the one instance.
    void DeleteThis() override;

    // The one instance, made on first request.
    static KivrelGUP& instance();

private:
    static void showArgument(int argument);

    // The toolbar module's handle of the toolbar; null without one.
    void* toolbar = nullptr;
};

class KivrelGUPClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return TRUE; }
    void* Create(BOOL) override { return &KivrelGUP::instance(); }
    const MCHAR* ClassName() override;
    SClass_ID SuperClassID() override { return GUP_CLASS_ID; }
    Class_ID ClassID() override { return KIVREL_GUP_CLASS_ID; }
    const MCHAR* Category() override;
    const MCHAR* InternalName() override { return u"Kivrel UI"; }
    HINSTANCE HInstance() override;
};

extern KivrelGUPClassDesc kivrelGUPDesc;
