// KivrelGUP: the global utility plug-in that makes the argument toolbar when the host starts with its user
// interface, and its class descriptor. At most one exists; while it has a live toolbar, every change of the
// current argument shows there. The toolbar belongs to the host's main window: when the window destroys it
// first, the changes are shown nowhere. Host user-interface thread only.
#pragma once

#include <QPointer>

#include "arg_toolbar.h"
#include "host/class_desc.h"
#include "host/gup.h"

inline constexpr Class_ID KIVREL_GUP_CLASS_ID{0x247e7165, 0x7eaf6341};

class KivrelGUP : public GUP {
public:
    KivrelGUP();
    ~KivrelGUP() override;

    // Makes the toolbar in the host's main window (none without one); 0 keeps the plug-in loaded.
    DWORD Start() override;
    void Stop() override {}
    // Deletes the one instance.
    void DeleteThis() override;

    // The one instance, made on first request.
    static KivrelGUP& instance();

private:
    static void showArgument(int argument);

    // Held as a guarded pointer: the main window may destroy the toolbar at any time.
    QPointer<QArgToolbar> toolbar;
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
