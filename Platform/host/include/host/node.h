// Scene nodes. A node has a name, a hidden flag, a parent and ordered children, its transform relative to its
// parent, an object offset (object TM = offset * node TM), a user property text, a wire colour, a material, and
// a visibility controller.
// The relative transform is the TM controller's value at t when the node has one, else a fixed local matrix; the
// node TM (world) at t is that times the parent's node TM at t, so a child follows an animated parent.
// The node references its TM controller (reference 0) and visibility controller (reference 1), so it owns them.
// A node keeps its relative and world transforms of the last times asked until the scene changes, as the host
// does, so a world transform evaluates each ancestor's controller once a time, not once for every descendant.
// The scene owns every node (hoststub::Scene); pointers stay valid while the scene lives.
#pragma once

#include <vector>

#include "host/control.h"
#include "host/kept_transforms.h"
#include "host/math.h"
#include "host/mtl.h"
#include "host/object.h"

class HOSTSTUB_API INode : public ReferenceTarget {
public:
    INode() { HostOwned(); }
    ~INode() override;

    const MCHAR* GetName() const { return name_.c_str(); }
    void SetName(const MCHAR* name) { name_ = name ? name : u""; }

    BOOL IsRootNode() const { return parent_ == nullptr; }
    INode* GetParentNode() const { return parent_; }
    int NumberOfChildren() const { return int(children_.size()); }
    // Null for an index out of range.
    INode* GetChildNode(int i) const;
    // Moves `child` under this node as its last child; a child that had a parent keeps its world transform at
    // the current time, a new one its local transform. Refused when `child` is this node or one of its ancestors.
    void AttachChild(INode* child);

    BOOL IsHidden() const { return hidden_; }
    void Hide(BOOL on) { hidden_ = on; }

    Matrix3 GetNodeTM(TimeValue t) const;
    // Makes the node TM at t `tm`: the TM controller is set absolutely (keyed at t while animating or once it has
    // keys), or the fixed local matrix changes.
    void SetNodeTM(TimeValue t, const Matrix3& tm);
    // The parent's node TM; the identity for the root.
    Matrix3 GetParentTM(TimeValue t) const;
    Matrix3 GetObjectTM(TimeValue t) const;
    // The object TM after world-space modifiers; there are none here, so it equals GetObjectTM.
    Matrix3 GetObjTMAfterWSM(TimeValue t) const;
    const Matrix3& GetObjectOffset() const { return objectOffset_; }
    void SetObjectOffset(const Matrix3& offset) { objectOffset_ = offset; }

    // Null when the node uses a fixed local matrix; a new controller starts from what the node shows at time 0.
    Control* GetTMController() const { return tmController_; }
    BOOL SetTMController(Control* c);
    // Null when the node is always visible.
    Control* GetVisController() const { return visController_; }
    void SetVisController(Control* c);
    // The visibility controller's value at t; 1 without one.
    float GetVisibility(TimeValue t) const;

    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;

    void GetUserPropBuffer(MSTR& buf) const { buf = userProps_; }
    void SetUserPropBuffer(const MSTR& buf) { userProps_ = buf; }

    // A Win32 COLORREF: red in the low byte.
    DWORD GetWireColor() const { return wireColor_; }
    void SetWireColor(DWORD rgb) { wireColor_ = rgb; }

    Mtl* GetMtl() const { return mtl_; }
    void SetMtl(Mtl* m) { mtl_ = m; }

    // The referenced object (not owned) and what its pipeline gives at t.
    Object* GetObjectRef() const { return objectRef_; }
    void SetObjectRef(Object* obj) { objectRef_ = obj; }
    const ObjectState& EvalWorldState(TimeValue t, BOOL evalHidden = TRUE);
    // Node states a scene sets: a group's head node, and the target node of a look-at.
    BOOL IsGroupHead() const { return groupHead_; }
    void SetGroupHead(BOOL on) { groupHead_ = on; }
    BOOL IsTarget() const { return target_; }
    void SetIsTarget(BOOL on) { target_ = on; }

private:
    // The transform relative to the parent at t.
    Matrix3 relativeTM(TimeValue t) const;
    // What this node keeps is stale, and with it what each node under it keeps.
    void transformChanged();

    MSTR name_;
    INode* parent_ = nullptr;
    std::vector<INode*> children_;
    BOOL hidden_ = FALSE;
    Matrix3 localTM_;
    Control* tmController_ = nullptr;
    Control* visController_ = nullptr;
    Matrix3 objectOffset_;
    MSTR userProps_;
    DWORD wireColor_ = 0;
    Mtl* mtl_ = nullptr;
    Object* objectRef_ = nullptr;
    ObjectState worldState_;
    BOOL groupHead_ = FALSE;
    BOOL target_ = FALSE;
    mutable hoststub::KeptTransforms kept_;
};
