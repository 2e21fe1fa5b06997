/*
 * Object returns itself for any interface id switched on through AnswerInterface and otherwise
 * defers to ReferenceTarget. IDerivedObject forwards evaluation and conversion to its base object,
 * giving an empty state or null when it has none. TriObject counts its live instances in a
 * file-local counter that tests read through live_tri_objects. ConvertibleObject converts by
 * building a TriObject from its mesh.
 */
#include "host/object.h"

#include <algorithm>

#include "host/tri_object.h"

void Object::AnswerInterface(ULONG id, bool on) {
    if (on)
        answered_.insert(id);
    else
        answered_.erase(id);
}

void* Object::GetInterface(ULONG id) { return answered_.count(id) ? this : ReferenceTarget::GetInterface(id); }


IDerivedObject::IDerivedObject(Object* base) : Object(DERIVED_OBJECT_CLASS_ID, Class_ID(0x4d3b6c1e, 0)), objRef_(base) {}

ObjectState IDerivedObject::Eval(TimeValue t) { return objRef_ ? objRef_->Eval(t) : ObjectState(); }

int IDerivedObject::CanConvertToType(Class_ID cid) { return objRef_ && objRef_->CanConvertToType(cid); }

Object* IDerivedObject::ConvertToType(TimeValue t, Class_ID cid) {
    return objRef_ ? objRef_->ConvertToType(t, cid) : nullptr;
}

Modifier* IDerivedObject::GetModifier(int i) const {
    return i >= 0 && i < NumModifiers() ? modifiers_[i] : nullptr;
}

void IDerivedObject::AddModifier(Modifier* m) {
    if (m)
        modifiers_.insert(modifiers_.begin(), m);
}

namespace {
int liveTriObjects = 0;
}

TriObject::TriObject() : Object(GEOMOBJECT_CLASS_ID, TRIOBJECT_CLASS_ID) { ++liveTriObjects; }

TriObject::TriObject(const Mesh& m) : TriObject() { mesh = m; }

TriObject::~TriObject() { --liveTriObjects; }

Object* TriObject::ConvertToType(TimeValue, Class_ID cid) { return cid == TRIOBJECT_CLASS_ID ? this : nullptr; }

namespace hoststub {

Object* ConvertibleObject::ConvertToType(TimeValue, Class_ID cid) {
    // Builds a new TriObject on every call, whereas TriObject::ConvertToType returns the object
    // itself.
    return cid == TRIOBJECT_CLASS_ID ? new TriObject(mesh) : nullptr;
}

int testing::live_tri_objects() { return liveTriObjects; }

}  // namespace hoststub
