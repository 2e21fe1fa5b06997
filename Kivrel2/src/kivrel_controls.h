// The six argument controllers, one per kind of host value: float, Point3, position, rotation, scale and
// visibility. Each gives its class identity, the sub-controllers it makes by default, how the static
// sub-controller and the entries add up to one value (a sum, a transform composition or, for visibility, a
// product of on/off states) and how a value set from outside goes back onto them. An absolute set followed by
// an absolute read at the same time gives the value set, wherever the parts commute. Host UI thread only.
#pragma once

#include "host/host_classes.h"
#include "host/interface.h"
#include "kivrel.h"
#include "kivrel_resources.h"

// What the six types share: identity from the type's traits and the default static sub-controller, which a
// controller made while not loading receives as reference 0 (the static slot while it has no entries).
template <class Derived>
class KivrelOf : public Kivrel {
public:
    explicit KivrelOf(BOOL loading) : Kivrel(loading) {
        if (!loading)
            ReplaceReference(0, Derived::newDefaultStatic());
    }

    Class_ID ClassID() override { return Derived::classId; }
    SClass_ID SuperClassID() override { return Derived::superClassId; }
    void GetClassName(MSTR& name) override {
        const MCHAR* text = loadResourceString(Derived::classNameId);
        name = text ? text : u"";
    }
    Kivrel* CreateEmptyClone() override { return new Derived(FALSE); }

    // The replaced controller's absolute value now becomes the static sub-controller's value at time 0.
    void Copy(Control* from) override {
        if (!from || !staticSub())
            return;
        typename Derived::Value value{};
        Interval valid = NEVER;
        from->GetValue(GetCOREInterface()->GetTime(), &value, valid, CTRL_ABSOLUTE);
        staticSub()->SetValue(0, &value, 1, CTRL_ABSOLUTE);
    }

protected:
    // Float and Point3 changes: the parts that stay are summed and taken off an absolute value. False when
    // there is nothing to set.
    bool setSummedValue(TimeValue t, void* value, int commit, GetSetMethod method) {
        const ValueTarget target = valueTarget(t);
        if (!target.control)
            return false;
        using Value = typename Derived::Value;
        Value stored = *static_cast<Value*>(value);
        if (method == CTRL_ABSOLUTE) {
            Value before{}, after{};
            readBefore(target, t, &before);
            readAfter(target, t, &after);
            stored = stored - before - after;
        }
        target.control->SetValue(target.time, &stored, commit, method);
        return true;
    }
};

class FloatKivrelControl : public KivrelOf<FloatKivrelControl> {
public:
    using Value = float;
    static constexpr Class_ID classId = KIVREL_FLOAT_CLASS_ID;
    static constexpr SClass_ID superClassId = CTRL_FLOAT_CLASS_ID;
    static constexpr UINT classNameId = 8;
    static constexpr const MCHAR* internalName = u"Kivrel Float";
    static Control* newDefaultStatic() { return CreateHostController(CTRL_FLOAT_CLASS_ID, LINEAR_FLOAT_CLASS_ID); }

    explicit FloatKivrelControl(BOOL loading = FALSE) : KivrelOf(loading) {}
    void GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetValue(TimeValue t, void* value, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetArgValue(int index, TimeValue t, void* value) override;
    Control* CreateDefaultSubController() override { return newDefaultStatic(); }
};

class Point3KivrelControl : public KivrelOf<Point3KivrelControl> {
public:
    using Value = Point3;
    static constexpr Class_ID classId = KIVREL_POINT3_CLASS_ID;
    static constexpr SClass_ID superClassId = CTRL_POINT3_CLASS_ID;
    static constexpr UINT classNameId = 9;
    static constexpr const MCHAR* internalName = u"Kivrel Point3";
    static Control* newDefaultStatic() { return CreateHostController(CTRL_POINT3_CLASS_ID, BEZIER_POINT3_CLASS_ID); }

    explicit Point3KivrelControl(BOOL loading = FALSE) : KivrelOf(loading) {}
    // Only the entries narrow `valid`; nothing else sets it.
    void GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetValue(TimeValue t, void* value, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetArgValue(int index, TimeValue t, void* value) override;
    Control* CreateDefaultSubController() override { return NewDefaultPoint3Controller(); }
};

class PositionKivrelControl : public KivrelOf<PositionKivrelControl> {
public:
    using Value = Point3;
    static constexpr Class_ID classId = KIVREL_POSITION_CLASS_ID;
    static constexpr SClass_ID superClassId = CTRL_POSITION_CLASS_ID;
    static constexpr UINT classNameId = 10;
    static constexpr const MCHAR* internalName = u"Kivrel Position";
    static Control* newDefaultStatic() {
        return CreateHostController(CTRL_POSITION_CLASS_ID, LINEAR_POSITION_CLASS_ID);
    }

    explicit PositionKivrelControl(BOOL loading = FALSE) : KivrelOf(loading) {}
    void GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetValue(TimeValue t, void* value, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetArgValue(int index, TimeValue t, void* value) override;
    Control* CreateDefaultSubController() override { return newDefaultStatic(); }
};

class RotationKivrelControl : public KivrelOf<RotationKivrelControl> {
public:
    using Value = Quat;
    static constexpr Class_ID classId = KIVREL_ROTATION_CLASS_ID;
    static constexpr SClass_ID superClassId = CTRL_ROTATION_CLASS_ID;
    static constexpr UINT classNameId = 11;
    static constexpr const MCHAR* internalName = u"Kivrel Rotation";
    static Control* newDefaultStatic() {
        return CreateHostController(CTRL_ROTATION_CLASS_ID, LINEAR_ROTATION_CLASS_ID);
    }

    explicit RotationKivrelControl(BOOL loading = FALSE) : KivrelOf(loading) {}
    void GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetValue(TimeValue t, void* value, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetArgValue(int index, TimeValue t, void* value) override;
    Control* CreateDefaultSubController() override { return newDefaultStatic(); }
};

class ScaleKivrelControl : public KivrelOf<ScaleKivrelControl> {
public:
    using Value = ScaleValue;
    static constexpr Class_ID classId = KIVREL_SCALE_CLASS_ID;
    static constexpr SClass_ID superClassId = CTRL_SCALE_CLASS_ID;
    static constexpr UINT classNameId = 12;
    static constexpr const MCHAR* internalName = u"Kivrel Scale";
    static Control* newDefaultStatic() { return CreateHostController(CTRL_SCALE_CLASS_ID, LINEAR_SCALE_CLASS_ID); }

    explicit ScaleKivrelControl(BOOL loading = FALSE) : KivrelOf(loading) {}
    void GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetValue(TimeValue t, void* value, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetArgValue(int index, TimeValue t, void* value) override;
    Control* CreateDefaultSubController() override { return newDefaultStatic(); }
};

// Visible (1) while every entry's own value is above 0; the static sub-controller never counts. Changes go to
// the active entry whatever the modes say, and are ignored while no entry is active.
class VisibilityKivrelControl : public KivrelOf<VisibilityKivrelControl> {
public:
    using Value = float;
    static constexpr Class_ID classId = KIVREL_VISIBILITY_CLASS_ID;
    static constexpr SClass_ID superClassId = CTRL_FLOAT_CLASS_ID;
    static constexpr UINT classNameId = 15;
    static constexpr const MCHAR* internalName = u"Kivrel Visibility";
    static Control* newDefaultStatic() { return CreateHostController(CTRL_FLOAT_CLASS_ID, ONOFF_CONTROL_CLASS_ID); }

    explicit VisibilityKivrelControl(BOOL loading = FALSE) : KivrelOf(loading) {}
    void GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetValue(TimeValue t, void* value, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetArgValue(int index, TimeValue t, void* value) override;
    BOOL CanApplyEaseMultCurves() override { return TRUE; }
    // A new entry starts invisible.
    Control* CreateDefaultSubController() override;
};
