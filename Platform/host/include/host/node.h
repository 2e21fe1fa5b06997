// Scene nodes. A node has a name, a hidden flag, a parent and ordered children, its world transform (node TM),
// an object offset (object TM = offset * node TM), a user property text, a wire colour and a material.
// The scene owns every node (hoststub::Scene); pointers stay valid while the scene lives.
// Transforms do not change over time yet: the time argument is accepted and ignored.
#pragma once

#include <vector>

#include "host/math.h"
#include "host/mtl.h"
#include "host/object.h"

class HOSTSTUB_API INode : public ReferenceTarget {
public:
    INode() = default;

    const MCHAR* GetName() const { return name_.c_str(); }
    void SetName(const MCHAR* name) { name_ = name ? name : u""; }

    BOOL IsRootNode() const { return parent_ == nullptr; }
    INode* GetParentNode() const { return parent_; }
    int NumberOfChildren() const { return int(children_.size()); }
    // Null for an index out of range.
    INode* GetChildNode(int i) const;
    // Moves `child` under this node as its last child, keeping its world transform. Refused when `child` is this
    // node or one of its ancestors.
    void AttachChild(INode* child);

    BOOL IsHidden() const { return hidden_; }
    void Hide(BOOL on) { hidden_ = on; }

    Matrix3 GetNodeTM(TimeValue t) const;
    void SetNodeTM(TimeValue t, const Matrix3& tm);
    // The parent's node TM; the identity for the root.
    Matrix3 GetParentTM(TimeValue t) const;
    Matrix3 GetObjectTM(TimeValue t) const;
    const Matrix3& GetObjectOffset() const { return objectOffset_; }
    void SetObjectOffset(const Matrix3& offset) { objectOffset_ = offset; }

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
    MSTR name_;
    INode* parent_ = nullptr;
    std::vector<INode*> children_;
    BOOL hidden_ = FALSE;
    Matrix3 nodeTM_;
    Matrix3 objectOffset_;
    MSTR userProps_;
    DWORD wireColor_ = 0;
    Mtl* mtl_ = nullptr;
    Object* objectRef_ = nullptr;
    ObjectState worldState_;
    BOOL groupHead_ = FALSE;
    BOOL target_ = FALSE;
};
