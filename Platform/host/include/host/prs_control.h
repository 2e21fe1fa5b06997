// The host's position/rotation/scale transform controller: three sub-controllers, references and sub-animatables
// 0 "Position", 1 "Rotation", 2 "Scale". Its value is the transform relative to the parent: the scaling, then the
// rotation, then the translation (S * R * T in the row-vector order). An absolute set splits the matrix with
// decomp_affine and sets each sub-controller absolutely; a relative set is ignored.
#pragma once

#include "host/host_classes.h"

namespace hoststub {

class HOSTSTUB_API PRSControl : public Control {
public:
    // Not loading: starts with the linear position, rotation and scale controllers.
    explicit PRSControl(BOOL loading = FALSE);

    Class_ID ClassID() override { return PRS_CONTROL_CLASS_ID; }
    SClass_ID SuperClassID() override { return CTRL_MATRIX3_CLASS_ID; }
    void GetClassName(MSTR& name) override { name = u"Position/Rotation/Scale"; }
    RefTargetHandle Clone(RemapDir& remap) override;

    int NumRefs() override { return 3; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    int NumSubs() override { return 3; }
    Animatable* SubAnim(int i) override { return GetReference(i); }
    MSTR SubAnimName(int i, bool localized = true) override;
    int SubNumToRefNum(int i) override { return i >= 0 && i < 3 ? i : -1; }
    BOOL AssignController(Animatable* control, int subAnim) override;

    void GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetValue(TimeValue t, void* value, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;
    BOOL IsLeaf() override { return FALSE; }

    Control* GetPositionController() override { return parts_[0]; }
    Control* GetRotationController() override { return parts_[1]; }
    Control* GetScaleController() override { return parts_[2]; }
    BOOL SetPositionController(Control* c) override { return AssignController(c, 0); }
    BOOL SetRotationController(Control* c) override { return AssignController(c, 1); }
    BOOL SetScaleController(Control* c) override { return AssignController(c, 2); }

private:
    Control* parts_[3] = {};
};

}  // namespace hoststub
