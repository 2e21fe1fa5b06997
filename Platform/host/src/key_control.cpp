#include "host/key_control.h"

#include <algorithm>
#include <cstring>

#include "hoststub_log.h"

namespace hoststub {
namespace {

constexpr USHORT constantChunk = 0x0100;
constexpr USHORT keyChunk = 0x0110;

// The per-kind rules: interpolation between keys and the relative forms.
template <class Kind>
struct Rules;

template <>
struct Rules<FloatKind> {
    static constexpr Class_ID id = LINEAR_FLOAT_CLASS_ID;
    static constexpr SClass_ID super = CTRL_FLOAT_CLASS_ID;
    static constexpr const MCHAR* name = u"Linear Float";
    static float between(float a, float b, float u) { return a + (b - a) * u; }
    static void add_to(void* target, float v) { *static_cast<float*>(target) += v; }
    static float added(float stored, const void* delta) { return stored + *static_cast<const float*>(delta); }
};

template <>
struct Rules<OnOffKind> : Rules<FloatKind> {
    static constexpr Class_ID id = ONOFF_CONTROL_CLASS_ID;
    static constexpr const MCHAR* name = u"On/Off";
    static float between(float a, float, float) { return a; }
};

template <>
struct Rules<Point3Kind> {
    static constexpr Class_ID id = BEZIER_POINT3_CLASS_ID;
    static constexpr SClass_ID super = CTRL_POINT3_CLASS_ID;
    static constexpr const MCHAR* name = u"Bezier Point3";
    static Point3 between(const Point3& a, const Point3& b, float u) { return a + (b - a) * u; }
    static void add_to(void* target, const Point3& v) { *static_cast<Point3*>(target) += v; }
    static Point3 added(const Point3& stored, const void* delta) { return stored + *static_cast<const Point3*>(delta); }
};

template <>
struct Rules<PositionKind> : Rules<Point3Kind> {
    static constexpr Class_ID id = LINEAR_POSITION_CLASS_ID;
    static constexpr SClass_ID super = CTRL_POSITION_CLASS_ID;
    static constexpr const MCHAR* name = u"Linear Position";
    static void add_to(void* target, const Point3& v) { static_cast<Matrix3*>(target)->PreTranslate(v); }
};

template <>
struct Rules<RotationKind> {
    static constexpr Class_ID id = LINEAR_ROTATION_CLASS_ID;
    static constexpr SClass_ID super = CTRL_ROTATION_CLASS_ID;
    static constexpr const MCHAR* name = u"Linear Rotation";
    static Quat between(const Quat& a, const Quat& b, float u) { return Slerp(a, b, u); }
    static void add_to(void* target, const Quat& v) { static_cast<Matrix3*>(target)->PreRotateMatrix(RotateMatrix(v)); }
    static Quat added(const Quat& stored, const void* delta) {
        return stored * Quat(*static_cast<const AngAxis*>(delta));
    }
};

template <>
struct Rules<ScaleKind> {
    static constexpr Class_ID id = LINEAR_SCALE_CLASS_ID;
    static constexpr SClass_ID super = CTRL_SCALE_CLASS_ID;
    static constexpr const MCHAR* name = u"Linear Scale";
    static ScaleValue between(const ScaleValue& a, const ScaleValue& b, float u) {
        return ScaleValue(a.s + (b.s - a.s) * u, Slerp(a.q, b.q, u));
    }
    static void add_to(void* target, const ScaleValue& v) { ApplyScaling(*static_cast<Matrix3*>(target), v); }
    static ScaleValue added(const ScaleValue& stored, const void* delta) {
        const auto& d = *static_cast<const ScaleValue*>(delta);
        return ScaleValue(stored.s * d.s, stored.q * d.q);
    }
};

}  // namespace

template <class Kind>
Class_ID KeyframeControl<Kind>::ClassID() {
    return Rules<Kind>::id;
}

template <class Kind>
SClass_ID KeyframeControl<Kind>::SuperClassID() {
    return Rules<Kind>::super;
}

template <class Kind>
void KeyframeControl<Kind>::GetClassName(MSTR& name) {
    name = Rules<Kind>::name;
}

template <class Kind>
RefTargetHandle KeyframeControl<Kind>::Clone(RemapDir& remap) {
    auto* copy = new KeyframeControl(constant_);
    copy->keys_ = keys_;
    BaseClone(this, copy, remap);
    return copy;
}

template <class Kind>
IOResult KeyframeControl<Kind>::Save(ISave* isave) {
    ULONG written = 0;
    isave->BeginChunk(constantChunk);
    isave->Write(&constant_, sizeof(Value), &written);
    isave->EndChunk();
    for (const Key& k : keys_) {
        isave->BeginChunk(keyChunk);
        isave->Write(&k.time, sizeof k.time, &written);
        isave->Write(&k.value, sizeof(Value), &written);
        isave->EndChunk();
    }
    return IO_OK;
}

template <class Kind>
IOResult KeyframeControl<Kind>::Load(ILoad* iload) {
    keys_.clear();
    ULONG read = 0;
    IOResult r;
    while ((r = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == constantChunk) {
            if (iload->Read(&constant_, sizeof(Value), &read) != IO_OK)
                return IO_ERROR;
        } else if (iload->CurChunkID() == keyChunk) {
            Key k{0, Kind::zero()};
            if (iload->Read(&k.time, sizeof k.time, &read) != IO_OK || iload->Read(&k.value, sizeof(Value), &read) != IO_OK)
                return IO_ERROR;
            SetKey(k.time, k.value);
        }
        iload->CloseChunk();
    }
    return r == IO_END ? IO_OK : r;
}

template <class Kind>
auto KeyframeControl<Kind>::ValueAt(TimeValue t) const -> Value {
    if (keys_.empty())
        return constant_;
    if (t <= keys_.front().time)
        return keys_.front().value;
    if (t >= keys_.back().time)
        return keys_.back().value;
    auto after = std::upper_bound(keys_.begin(), keys_.end(), t, [](TimeValue x, const Key& k) { return x < k.time; });
    auto before = after - 1;
    // In double: the distance between two times need not fit the time type.
    const float u = float((double(t) - before->time) / (double(after->time) - before->time));
    return Rules<Kind>::between(before->value, after->value, u);
}

template <class Kind>
void KeyframeControl<Kind>::GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method) {
    const Value v = ValueAt(t);
    if (method == CTRL_ABSOLUTE)
        *static_cast<Value*>(value) = v;
    else
        Rules<Kind>::add_to(value, v);
    // The value holds for every time without keys, and before the first or after the last key.
    if (keys_.empty())
        return;
    if (t <= keys_.front().time)
        valid &= Interval(TIME_NegInfinity, keys_.front().time);
    else if (t >= keys_.back().time)
        valid &= Interval(keys_.back().time, TIME_PosInfinity);
    else
        valid &= Interval(t, t);
}

template <class Kind>
void KeyframeControl<Kind>::SetValue(TimeValue t, void* value, int, GetSetMethod method) {
    const Value v = method == CTRL_ABSOLUTE ? *static_cast<const Value*>(value) : Rules<Kind>::added(ValueAt(t), value);
    if (keys_.empty() && !Animating()) {
        constant_ = v;
        changed();
        return;
    }
    // The first key also keeps, at time 0, the value held until then.
    if (keys_.empty() && t != 0)
        SetKey(0, constant_);
    SetKey(t, v);
}

template <class Kind>
void KeyframeControl<Kind>::SetKey(TimeValue t, const Value& value) {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), t, [](const Key& k, TimeValue x) { return k.time < x; });
    if (it != keys_.end() && it->time == t)
        it->value = value;
    else
        keys_.insert(it, Key{t, value});
    changed();
}

template <class Kind>
void KeyframeControl<Kind>::changed() {
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

template <class Kind>
void KeyframeControl<Kind>::Copy(Control* from) {
    recordf("Copy");
    if (auto* same = dynamic_cast<KeyframeControl*>(from)) {
        constant_ = same->constant_;
        keys_ = same->keys_;
        changed();
    }
}

template <class Kind>
void KeyframeControl<Kind>::CommitValue(TimeValue t) {
    recordf("CommitValue(%d)", t);
}

template <class Kind>
void KeyframeControl<Kind>::RestoreValue(TimeValue t) {
    recordf("RestoreValue(%d)", t);
}

template <class Kind>
void KeyframeControl<Kind>::EnumIKParams(IKEnumCallback&) {
    record("EnumIKParams");
}

template <class Kind>
BOOL KeyframeControl<Kind>::CompDeriv(TimeValue t, Matrix3&, IKDeriv&, DWORD) {
    recordf("CompDeriv(%d)", t);
    return FALSE;
}

template <class Kind>
void KeyframeControl<Kind>::NotifyForeground(TimeValue t) {
    recordf("NotifyForeground(%d)", t);
}

template <class Kind>
void KeyframeControl<Kind>::MouseCycleStarted(TimeValue t) {
    recordf("MouseCycleStarted(%d)", t);
}

template <class Kind>
void KeyframeControl<Kind>::MouseCycleCompleted(TimeValue t) {
    recordf("MouseCycleCompleted(%d)", t);
}

template <class Kind>
TimeValue KeyframeControl<Kind>::GetKeyTime(int index) {
    return index >= 0 && index < NumKeys() ? keys_[index].time : 0;
}

template <class Kind>
BOOL KeyframeControl<Kind>::GetNextKeyTime(TimeValue t, DWORD flags, TimeValue& next) {
    recordf("GetNextKeyTime(%d,%u)", t, unsigned(flags));
    for (const Key& k : keys_)
        if (k.time > t) {
            next = k.time;
            return TRUE;
        }
    return FALSE;
}

template <class Kind>
void KeyframeControl<Kind>::CopyKeysFromTime(TimeValue from, TimeValue to, DWORD flags) {
    recordf("CopyKeysFromTime(%d,%d,%u)", from, to, unsigned(flags));
    SetKey(to, ValueAt(from));
}

template <class Kind>
void KeyframeControl<Kind>::DeleteKeyAtTime(TimeValue t) {
    recordf("DeleteKeyAtTime(%d)", t);
    if (std::erase_if(keys_, [t](const Key& k) { return k.time == t; }))
        changed();
}

template <class Kind>
BOOL KeyframeControl<Kind>::IsKeyAtTime(TimeValue t, DWORD flags) {
    recordf("IsKeyAtTime(%d,%u)", t, unsigned(flags));
    return std::any_of(keys_.begin(), keys_.end(), [t](const Key& k) { return k.time == t; });
}

template <class Kind>
int KeyframeControl<Kind>::GetKeyTimes(std::vector<TimeValue>& times, Interval range, DWORD flags) {
    recordf("GetKeyTimes(%u)", unsigned(flags));
    int n = 0;
    for (const Key& k : keys_)
        if (range.InInterval(k.time)) {
            times.push_back(k.time);
            ++n;
        }
    return n;
}

template <class Kind>
int KeyframeControl<Kind>::GetKeySelState(std::vector<bool>& selected, Interval range, DWORD flags) {
    recordf("GetKeySelState(%u)", unsigned(flags));
    int n = 0;
    for (const Key& k : keys_)
        if (range.InInterval(k.time)) {
            selected.push_back(k.selected);
            ++n;
        }
    return n;
}

template <class Kind>
void KeyframeControl<Kind>::DeleteKeys(DWORD flags) {
    recordf("DeleteKeys(%u)", unsigned(flags));
    if (std::erase_if(keys_, [](const Key& k) { return k.selected; }))
        changed();
}

template <class Kind>
void KeyframeControl<Kind>::SelectKeys(TrackHitTab& hits, DWORD flags) {
    recordf("SelectKeys(%zu,%u)", hits.size(), unsigned(flags));
    for (int i : hits)
        if (i >= 0 && i < NumKeys())
            keys_[i].selected = true;
}

template <class Kind>
BOOL KeyframeControl<Kind>::IsKeySelected(int index) {
    recordf("IsKeySelected(%d)", index);
    return index >= 0 && index < NumKeys() && keys_[index].selected;
}

template <class Kind>
void KeyframeControl<Kind>::CloneSelectedKeys(BOOL offset) {
    recordf("CloneSelectedKeys(%d)", offset);
}

template <class Kind>
void KeyframeControl<Kind>::AddNewKey(TimeValue t, DWORD flags) {
    recordf("AddNewKey(%d,%u)", t, unsigned(flags));
    SetKey(t, ValueAt(t));
}

template <class Kind>
Interval KeyframeControl<Kind>::GetTimeRange(DWORD flags) {
    recordf("GetTimeRange(%u)", unsigned(flags));
    return keys_.empty() ? NEVER : Interval(keys_.front().time, keys_.back().time);
}

template class KeyframeControl<FloatKind>;
template class KeyframeControl<Point3Kind>;
template class KeyframeControl<PositionKind>;
template class KeyframeControl<RotationKind>;
template class KeyframeControl<ScaleKind>;
template class KeyframeControl<OnOffKind>;

}  // namespace hoststub
