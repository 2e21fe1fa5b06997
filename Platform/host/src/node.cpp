#include "host/node.h"

#include <algorithm>

INode* INode::GetChildNode(int i) const { return i >= 0 && i < NumberOfChildren() ? children_[i] : nullptr; }

void INode::AttachChild(INode* child) {
    if (!child)
        return;
    for (const INode* up = this; up; up = up->parent_)
        if (up == child)
            return;  // would make a cycle
    if (INode* old = child->parent_)
        old->children_.erase(std::find(old->children_.begin(), old->children_.end(), child));
    child->parent_ = this;
    children_.push_back(child);
}

Matrix3 INode::GetNodeTM(TimeValue) const { return nodeTM_; }

void INode::SetNodeTM(TimeValue, const Matrix3& tm) { nodeTM_ = tm; }

Matrix3 INode::GetParentTM(TimeValue t) const { return parent_ ? parent_->GetNodeTM(t) : Matrix3(); }

Matrix3 INode::GetObjectTM(TimeValue t) const { return objectOffset_ * GetNodeTM(t); }

const ObjectState& INode::EvalWorldState(TimeValue t, BOOL) {
    worldState_ = objectRef_ ? objectRef_->Eval(t) : ObjectState();
    return worldState_;
}
