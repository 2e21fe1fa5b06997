// The host's own keyframe controllers, one per kind of value (host/control.h says what each kind passes, and
// host/host_classes.h their class ids): linear float, Bezier Point3, linear position, rotation and scale, and the
// on/off controller, a float that steps.
// Without keys a controller holds one constant value. With keys, a value between two keys is interpolated
// (linearly; rotations by slerp; the Bezier Point3 of the stand-in interpolates linearly too; on/off keeps the
// earlier key's value) and outside the keys it is the first or last key's value.
// SetValue makes or replaces a key at t while the host animates (Animating()) or once the controller has keys;
// otherwise it sets the constant. The first key made at a time other than 0 also keys time 0 with the value held
// until then. Every change sends REFMSG_CHANGE to the dependents.
// The key tools (IsKeyAtTime, SelectKeys, ...) act on the keys and are recorded (host/testing/calls.h) by name and
// time, so a test sees which of them reached a controller.
#pragma once

#include <vector>

#include "host/host_classes.h"

namespace hoststub {

// The value type of each kind and its value without keys; how each kind interpolates and adds lies in
// key_control.cpp.
struct FloatKind {
    using Value = float;
    static Value zero() { return 0; }
};
struct Point3Kind {
    using Value = Point3;
    static Value zero() { return {}; }
};
struct PositionKind {
    using Value = Point3;
    static Value zero() { return {}; }
};
struct RotationKind {
    using Value = Quat;
    static Value zero() { return {}; }
};
struct ScaleKind {
    using Value = ScaleValue;
    static Value zero() { return {}; }
};
struct OnOffKind {
    using Value = float;
    static Value zero() { return 1; }
};

template <class Kind>
class HOSTSTUB_API KeyframeControl : public Control {
public:
    using Value = typename Kind::Value;
    struct Key {
        TimeValue time;
        Value value;
        bool selected = false;
    };

    explicit KeyframeControl(const Value& constant = Kind::zero()) : constant_(constant) {}

    Class_ID ClassID() override;
    SClass_ID SuperClassID() override;
    void GetClassName(MSTR& name) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    void GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetValue(TimeValue t, void* value, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;
    void Copy(Control* from) override;
    void CommitValue(TimeValue t) override;
    void RestoreValue(TimeValue t) override;
    BOOL IsKeyable() override { return TRUE; }
    void EnumIKParams(IKEnumCallback& callback) override;
    BOOL CompDeriv(TimeValue t, Matrix3& ptm, IKDeriv& derivs, DWORD flags) override;
    void NotifyForeground(TimeValue t) override;
    void MouseCycleStarted(TimeValue t) override;
    void MouseCycleCompleted(TimeValue t) override;

    int NumKeys() override { return int(keys_.size()); }
    // 0 for an index out of range.
    TimeValue GetKeyTime(int index) override;
    BOOL GetNextKeyTime(TimeValue t, DWORD flags, TimeValue& next) override;
    void CopyKeysFromTime(TimeValue from, TimeValue to, DWORD flags) override;
    void DeleteKeyAtTime(TimeValue t) override;
    BOOL IsKeyAtTime(TimeValue t, DWORD flags) override;
    int GetKeyTimes(std::vector<TimeValue>& times, Interval range, DWORD flags) override;
    int GetKeySelState(std::vector<bool>& selected, Interval range, DWORD flags) override;
    // Deletes the selected keys.
    void DeleteKeys(DWORD flags) override;
    // Selects the keys of those indices.
    void SelectKeys(TrackHitTab& hits, DWORD flags) override;
    BOOL IsKeySelected(int index) override;
    void CloneSelectedKeys(BOOL offset = FALSE) override;
    // A key at t holding the value at t.
    void AddNewKey(TimeValue t, DWORD flags) override;
    Interval GetTimeRange(DWORD flags) override;

    // The stand-in's direct access for scenes and tests: a key at t (replacing one at the same time), the value
    // at t, and the keys in time order.
    void SetKey(TimeValue t, const Value& value);
    Value ValueAt(TimeValue t) const;
    const std::vector<Key>& Keys() const { return keys_; }

private:
    void changed();

    Value constant_;
    std::vector<Key> keys_;  // in time order, one per time
};

using LinearFloatControl = KeyframeControl<FloatKind>;
using BezierPoint3Control = KeyframeControl<Point3Kind>;
using LinearPositionControl = KeyframeControl<PositionKind>;
using LinearRotationControl = KeyframeControl<RotationKind>;
using LinearScaleControl = KeyframeControl<ScaleKind>;
using OnOffControl = KeyframeControl<OnOffKind>;

extern template class KeyframeControl<FloatKind>;
extern template class KeyframeControl<Point3Kind>;
extern template class KeyframeControl<PositionKind>;
extern template class KeyframeControl<RotationKind>;
extern template class KeyframeControl<ScaleKind>;
extern template class KeyframeControl<OnOffKind>;

}  // namespace hoststub
