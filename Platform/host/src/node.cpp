#include "host/node.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ancestor_path.h"
#include "host/interface.h"
#include "hoststub_log.h"
#include "scene_generation.h"

INode* INode::GetChildNode(int i) const { return i >= 0 && i < NumberOfChildren() ? children_[i] : nullptr; }

void INode::AttachChild(INode* child) {
    if (!child)
        return;
    // Only a node with children can be an ancestor of another: a new leaf under a deep node costs no walk.
    if (child == this)
        return;
    if (!child->children_.empty())
        for (const INode* up = parent_; up; up = up->parent_)
            if (up == child)
                return;  // would make a cycle
    INode* old = child->parent_;
    const TimeValue now = GetCOREInterface()->GetTime();
    const Matrix3 world = old ? child->GetNodeTM(now) : Matrix3();
    if (old)
        old->children_.erase(std::find(old->children_.begin(), old->children_.end(), child));
    child->parent_ = this;
    children_.push_back(child);
    child->transformChanged();
    if (old)
        child->SetNodeTM(now, world);
}

INode::~INode() {
    hoststub::scene_changed();  // a new node may come at its address
}

Matrix3 INode::GetNodeTM(TimeValue t) const {
    if (const Matrix3* kept = kept_.world(t))
        return *kept;
    const std::uint64_t since = hoststub::scene_generation();
    // The node's own transform comes first and each ancestor's after it, so a kept world transform rounds as a
    // fresh one does. Controllers are evaluated from the node up, as ever, and all before the path is read or
    // changed: one that asks for another node's world transform meanwhile leaves it whole. No recursion up the
    // parent chain: a deep tree must not exhaust the stack.
    const Matrix3 own = relativeTM(t);
    hoststub::AncestorPath& path = hoststub::ancestor_path();
    if (!parent_ || !path.endAt(parent_, t, since)) {
        std::vector<std::pair<const INode*, Matrix3>> ancestors;
        for (const INode* n = parent_; n; n = n->parent_)
            ancestors.emplace_back(n, n->relativeTM(t));
        path.restart(t, since);
        for (auto up = ancestors.rbegin(); up != ancestors.rend(); ++up)
            path.push(up->first, up->second);
    }
    path.push(this, own);
    const Matrix3 world = path.world();
    kept_.keepWorld(t, since, world);
    return world;
}

Matrix3 INode::relativeTM(TimeValue t) const {
    if (!tmController_)
        return localTM_;
    if (const Matrix3* kept = kept_.relative(t))
        return *kept;
    const std::uint64_t since = hoststub::scene_generation();
    Interval valid = FOREVER;
    Matrix3 local;
    tmController_->GetValue(t, &local, valid, CTRL_RELATIVE);
    kept_.keepRelative(t, since, local);
    return local;
}

void INode::transformChanged() {
    if (children_.empty()) {
        kept_.forget();
        hoststub::ancestor_path().forget(this);
    } else {
        hoststub::scene_changed();
    }
}

void INode::SetNodeTM(TimeValue t, const Matrix3& tm) {
    Matrix3 local = tm * Inverse(GetParentTM(t));
    if (tmController_) {
        tmController_->SetValue(t, &local, 1, CTRL_ABSOLUTE);
        hoststub::scene_changed();  // the controller may move other nodes too, and tell no one
    } else {
        localTM_ = local;
        transformChanged();
    }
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
    if (i == 0) {
        tmController_ = static_cast<Control*>(target);
        transformChanged();
    } else if (i == 1)
        visController_ = static_cast<Control*>(target);
}

const ObjectState& INode::EvalWorldState(TimeValue t, BOOL) {
    worldState_ = objectRef_ ? objectRef_->Eval(t) : ObjectState();
    return worldState_;
}
