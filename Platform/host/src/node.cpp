#include "host/node.h"

#include <algorithm>

#include "host/interface.h"
#include "hoststub_log.h"

INode* INode::GetChildNode(int i) const { return i >= 0 && i < NumberOfChildren() ? children_[i] : nullptr; }

void INode::AttachChild(INode* child) {
    if (!child)
        return;
    for (const INode* up = this; up; up = up->parent_)
        if (up == child)
            return;  // would make a cycle
    INode* old = child->parent_;
    const TimeValue now = GetCOREInterface()->GetTime();
    const Matrix3 world = old ? child->GetNodeTM(now) : Matrix3();
    if (old)
        old->children_.erase(std::find(old->children_.begin(), old->children_.end(), child));
    child->parent_ = this;
    children_.push_back(child);
    if (old)
        child->SetNodeTM(now, world);
}

Matrix3 INode::GetNodeTM(TimeValue t) const {
    // Up the parent chain without recursion: a deep tree must not exhaust the stack.
    Matrix3 world;
    for (const INode* n = this; n; n = n->parent_) {
        Matrix3 local = n->localTM_;
        if (n->tmController_) {
            Interval valid = FOREVER;
            local = Matrix3();
            n->tmController_->GetValue(t, &local, valid, CTRL_RELATIVE);
        }
        world = world * local;
    }
    return world;
}

void INode::SetNodeTM(TimeValue t, const Matrix3& tm) {
    Matrix3 local = tm * Inverse(GetParentTM(t));
    if (tmController_)
        tmController_->SetValue(t, &local, 1, CTRL_ABSOLUTE);
    else
        localTM_ = local;
}

Matrix3 INode::GetParentTM(TimeValue t) const { return parent_ ? parent_->GetNodeTM(t) : Matrix3(); }

Matrix3 INode::GetObjectTM(TimeValue t) const {
    hoststub::recordf("GetObjectTM(%d)", t);
    return objectOffset_ * GetNodeTM(t);
}

Matrix3 INode::GetObjTMAfterWSM(TimeValue t) const {
    hoststub::recordf("GetObjTMAfterWSM(%d)", t);
    return objectOffset_ * GetNodeTM(t);
}

BOOL INode::SetTMController(Control* c) {
    if (c && c->SuperClassID() != CTRL_MATRIX3_CLASS_ID)
        return FALSE;
    if (c && !tmController_) {
        Matrix3 local = localTM_;
        c->SetValue(0, &local, 1, CTRL_ABSOLUTE);
    } else if (!c && tmController_) {
        Interval valid = FOREVER;
        localTM_ = Matrix3();
        tmController_->GetValue(GetCOREInterface()->GetTime(), &localTM_, valid, CTRL_RELATIVE);
    }
    return ReplaceReference(0, c) == REF_SUCCEED;
}

void INode::SetVisController(Control* c) { ReplaceReference(1, c); }

float INode::GetVisibility(TimeValue t) const {
    float v = 1;
    if (visController_) {
        Interval valid = FOREVER;
        visController_->GetValue(t, &v, valid, CTRL_ABSOLUTE);
    }
    return v;
}

RefTargetHandle INode::GetReference(int i) {
    return i == 0 ? tmController_ : i == 1 ? visController_ : nullptr;
}

void INode::SetReference(int i, RefTargetHandle target) {
    if (i == 0)
        tmController_ = static_cast<Control*>(target);
    else if (i == 1)
        visController_ = static_cast<Control*>(target);
}

const ObjectState& INode::EvalWorldState(TimeValue t, BOOL) {
    worldState_ = objectRef_ ? objectRef_->Eval(t) : ObjectState();
    return worldState_;
}
