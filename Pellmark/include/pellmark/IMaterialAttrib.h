// IMaterialAttrib: Pellmark's material attribute as its readers see it, found in a material's custom-attribute
// container by class id. The operations follow CustAttrib's own virtual operations in the same table, in this
// order, so Pellmark and every reader must be built against the same host CustAttrib declaration.
#pragma once

#include "host/cust_attrib.h"
#include "pellmark/IMaterialDesc.h"

inline constexpr Class_ID MATERIAL_ATTRIB_CLASS_ID{0x07CB6596, 0x7E112E78};

// Object kinds that a material may be allowed on.
inline constexpr int MATERIAL_OBJECT_MESH = 0;
inline constexpr int MATERIAL_OBJECT_SPLINE = 1;
inline constexpr int MATERIAL_OBJECT_LINE = 2;

class IMaterialAttrib : public CustAttrib {
public:
    // Valid while the attribute lives.
    virtual const IMaterialDesc* getDesc() const = 0;
    // Whether the material may be used on a model node of that class ("model::RenderNode", ...).
    virtual bool isNodeAllowed(const char* nodeClassName) = 0;
    virtual bool isObjectAllowed(int objectKind) = 0;
    virtual IMaterialDesc* getEditableDesc() = 0;
};
