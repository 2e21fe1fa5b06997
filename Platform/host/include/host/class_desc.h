// Class descriptors: how the host learns a plug-in class and creates its objects. Descriptors are static objects
// of the plug-in module; the host keeps pointers to them while the module is loaded.
#pragma once

#include "host/types.h"

class HOSTSTUB_API ClassDesc {
public:
    virtual ~ClassDesc() = default;

    virtual int IsPublic() = 0;
    // A new object of the class, which the host then owns; its type is the base that SuperClassID names.
    virtual void* Create(BOOL loading = FALSE) = 0;
    virtual const MCHAR* ClassName() = 0;
    virtual const MCHAR* NonLocalizedClassName() { return ClassName(); }
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const MCHAR* Category() = 0;
    virtual const MCHAR* InternalName() { return nullptr; }
    virtual HINSTANCE HInstance() { return nullptr; }
};

class HOSTSTUB_API ClassDesc2 : public ClassDesc {};
