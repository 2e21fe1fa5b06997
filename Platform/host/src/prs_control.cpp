#include "host/prs_control.h"

#include "host/key_control.h"

namespace hoststub {

PRSControl::PRSControl(BOOL loading) {
    if (loading)
        return;
    ReplaceReference(0, new LinearPositionControl);
    ReplaceReference(1, new LinearRotationControl);
    ReplaceReference(2, new LinearScaleControl);
}

RefTargetHandle PRSControl::Clone(RemapDir& remap) {
    auto* copy = new PRSControl(TRUE);
    for (int i = 0; i < 3; ++i)
        copy->ReplaceReference(i, remap.CloneRef(parts_[i]));
    BaseClone(this, copy, remap);
    return copy;
}

RefTargetHandle PRSControl::GetReference(int i) { return i >= 0 && i < 3 ? parts_[i] : nullptr; }

void PRSControl::SetReference(int i, RefTargetHandle target) {
    if (i >= 0 && i < 3)
        parts_[i] = static_cast<Control*>(target);
}

MSTR PRSControl::SubAnimName(int i, bool) {
    static const MCHAR* const names[] = {u"Position", u"Rotation", u"Scale"};
    return i >= 0 && i < 3 ? names[i] : u"";
}

BOOL PRSControl::AssignController(Animatable* control, int subAnim) {
    auto* c = dynamic_cast<Control*>(control);
    if (subAnim < 0 || subAnim > 2 || (control && !c) || ReplaceReference(subAnim, c) != REF_SUCCEED)
        return FALSE;
    NotifyDependents(FOREVER, 0, REFMSG_CHANGE);
    NotifyDependents(FOREVER, 0, REFMSG_SUBANIM_STRUCTURE_CHANGED);
    return TRUE;
}

void PRSControl::GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method) {
    Matrix3 local;
    // Each part applies itself before what is already there: scale first, then rotation, then translation.
    for (Control* part : parts_)
        if (part)
            part->GetValue(t, &local, valid, CTRL_RELATIVE);
    auto& m = *static_cast<Matrix3*>(value);
    m = method == CTRL_ABSOLUTE ? local : local * m;
}

void PRSControl::SetValue(TimeValue t, void* value, int commit, GetSetMethod method) {
    if (method != CTRL_ABSOLUTE)
        return;
    AffineParts parts;
    decomp_affine(*static_cast<const Matrix3*>(value), &parts);
    ScaleValue scale(parts.k * parts.f, parts.u);
    if (parts_[0])
        parts_[0]->SetValue(t, &parts.t, commit, CTRL_ABSOLUTE);
    if (parts_[1])
        parts_[1]->SetValue(t, &parts.q, commit, CTRL_ABSOLUTE);
    if (parts_[2])
        parts_[2]->SetValue(t, &scale, commit, CTRL_ABSOLUTE);
}

}  // namespace hoststub
