// The class descriptor through which the host creates material attributes, also when it loads or clones a scene.
#pragma once

#include "host/class_desc.h"

class MaterialAttribClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return TRUE; }
    void* Create(BOOL loading = FALSE) override;
    const MCHAR* ClassName() override;
    const MCHAR* NonLocalizedClassName() override { return u"MaterialAttrib"; }
    SClass_ID SuperClassID() override;
    Class_ID ClassID() override;
    const MCHAR* Category() override;
    HINSTANCE HInstance() override;
};

MaterialAttribClassDesc* getMaterialAttribClassDesc();
