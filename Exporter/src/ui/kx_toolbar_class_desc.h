// The export toolbar's class descriptor: the host makes the toolbar's global utility plug-in through it. There is
// one QKXToolbar per process: the first Create makes it, later calls return it again, and once the host has deleted
// it the next Create makes a new one.
#pragma once

#include "host/class_desc.h"

inline constexpr Class_ID KX_TOOLBAR_CLASS_ID{0x3a250e10, 0x5e5677a4};

class KXToolbarClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return TRUE; }
    void* Create(BOOL loading = FALSE) override;
    const MCHAR* ClassName() override { return u"UVK Export Toolbar"; }
    const MCHAR* NonLocalizedClassName() override { return ClassName(); }
    const MCHAR* InternalName() override { return u"UVK Export toolbar"; }
    SClass_ID SuperClassID() override { return GUP_CLASS_ID; }
    Class_ID ClassID() override { return KX_TOOLBAR_CLASS_ID; }
    const MCHAR* Category() override { return u"Utility Toolbar"; }
    HINSTANCE HInstance() override;
};

ClassDesc* getKXToolbarClassDesc();
