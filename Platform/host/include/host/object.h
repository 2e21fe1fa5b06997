// Scene objects: what a node references. An object has a super class (geometry, shape, helper, light, derived
// object) and a class id; evaluating it gives the object at the end of its pipeline. Objects belong to the scene
// that was given them (hoststub::Scene::own) unless a call says the caller owns the result.
#pragma once

#include <set>
#include <vector>

#include "host/reference.h"
#include "host/math.h"

// Super classes of scene objects.
inline constexpr SClass_ID DERIVED_OBJECT_CLASS_ID = 2;
inline constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x10;
inline constexpr SClass_ID LIGHT_CLASS_ID = 0x30;
inline constexpr SClass_ID SHAPE_CLASS_ID = 0x40;
inline constexpr SClass_ID HELPER_CLASS_ID = 0x50;
inline constexpr SClass_ID MODIFIER_CLASS_ID = 0x810;

// Object classes the plug-ins name.
inline constexpr Class_ID TRIOBJECT_CLASS_ID{9, 0};
inline constexpr Class_ID BONE_OBJECT_CLASS_ID{0x28bf6e8d, 0x2ecca840};
inline constexpr Class_ID DUMMY_HELPER_CLASS_ID{0x876234, 0};
inline constexpr Class_ID POINT_HELPER_CLASS_ID{0x2013, 0};
inline constexpr Class_ID SKIN_MODIFIER_CLASS_ID{0x95c723, 0x15666};

class Object;

class ObjectState {
public:
    Object* obj = nullptr;

    ObjectState() = default;
    explicit ObjectState(Object* o) : obj(o) {}
};

class HOSTSTUB_API Object : public ReferenceTarget {
public:
    // Held by the scene or the caller, never by the references made to it.
    explicit Object(SClass_ID superClass, Class_ID cid) : superClass_(superClass), classID_(cid) { HostOwned(); }

    SClass_ID SuperClassID() override { return superClass_; }
    Class_ID ClassID() override { return classID_; }

    // The object at the end of its pipeline at t: a base object is itself.
    virtual ObjectState Eval(TimeValue) { return ObjectState(this); }
    virtual int CanConvertToType(Class_ID) { return FALSE; }
    // The object as the class asked, or null. A result other than this object is new and the caller deletes it
    // (DeleteThis).
    virtual Object* ConvertToType(TimeValue, Class_ID) { return nullptr; }

    // Interface ids this object answers with itself, for ids whose meaning the stand-in leaves to the scene.
    void AnswerInterface(ULONG id, bool on);
    void* GetInterface(ULONG id) override;

private:
    SClass_ID superClass_;
    Class_ID classID_;
    std::set<ULONG> answered_;
};

class HOSTSTUB_API Modifier : public ReferenceTarget {
public:
    SClass_ID SuperClassID() override { return MODIFIER_CLASS_ID; }
};

// An object with a stack of modifiers over an object reference (itself perhaps a derived object). Neither is owned.
// Modifier 0 is the top of the stack, applied last.
class HOSTSTUB_API IDerivedObject : public Object {
public:
    explicit IDerivedObject(Object* base = nullptr);

    ObjectState Eval(TimeValue t) override;
    int CanConvertToType(Class_ID cid) override;
    Object* ConvertToType(TimeValue t, Class_ID cid) override;

    Object* GetObjRef() const { return objRef_; }
    void ReferenceObject(Object* base) { objRef_ = base; }
    int NumModifiers() const { return int(modifiers_.size()); }
    // Null for an index out of range.
    Modifier* GetModifier(int i) const;
    // Adds on top of the stack (index 0).
    void AddModifier(Modifier* m);

private:
    Object* objRef_;
    std::vector<Modifier*> modifiers_;
};

// A helper with a local box: the dummy and point helpers share this class and differ by class id.
class HOSTSTUB_API DummyObject : public Object {
public:
    explicit DummyObject(Class_ID cid = DUMMY_HELPER_CLASS_ID) : Object(HELPER_CLASS_ID, cid) {}

    // The box in the helper's own space; a unit cube around the origin unless set.
    Box3& GetBox() { return box_; }
    void SetBox(const Box3& b) { box_ = b; }

private:
    Box3 box_{Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f)};
};
