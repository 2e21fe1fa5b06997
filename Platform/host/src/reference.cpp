#include "host/reference.h"

#include <cstdint>
#include <set>

#include "host/cust_attrib.h"
#include "hoststub_log.h"
#include "scene_generation.h"
#include "scene_teardown.h"

namespace {

// Whether `maker` lies among the dependents of `target`, at any depth (or is the target itself): then `target`
// referencing `maker` would close a cycle.
bool depends_on(ReferenceTarget* target, ReferenceMaker* maker) {
    std::vector<ReferenceMaker*> todo{target};
    std::set<ReferenceMaker*> seen;
    while (!todo.empty()) {
        ReferenceMaker* m = todo.back();
        todo.pop_back();
        if (m == maker)
            return true;
        if (!seen.insert(m).second)
            continue;
        if (auto* t = dynamic_cast<ReferenceTarget*>(m))
            for (ReferenceMaker* d : t->Dependents())
                todo.push_back(d);
    }
    return false;
}

}  // namespace

ReferenceMaker::~ReferenceMaker() {
    while (!held_.empty())
        release(held_.back(), true);
}

RefTargetHandle ReferenceMaker::GetReference(int) { return nullptr; }

void ReferenceMaker::SetReference(int, RefTargetHandle) {}

RefResult ReferenceMaker::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) {
    return REF_SUCCEED;
}

IOResult ReferenceMaker::Save(ISave*) { return IO_OK; }

IOResult ReferenceMaker::Load(ILoad*) { return IO_OK; }

void ReferenceMaker::release(ReferenceTarget* target, bool deleteWhenFree) {
    held_.erase_first(target);
    target->dependents_.erase_first(this);
    if (target->dying_)
        return;
    if (!target->dependents_.empty()) {
        if (!hoststub::scene_teardown_running())
            target->NotifyDependents(FOREVER, PART_ALL, REFMSG_REF_DELETED, NOTIFY_ALL, FALSE);
    } else if (deleteWhenFree && !target->hostOwned_)
        target->DeleteThis();
}

RefResult ReferenceMaker::ReplaceReference(int which, RefTargetHandle target, BOOL deleteOld) {
    if (which < 0 || which >= NumRefs())
        return REF_FAIL;
    ReferenceTarget* old = GetReference(which);
    if (old == target)
        return REF_SUCCEED;
    if (auto* self = dynamic_cast<ReferenceTarget*>(this); target && self && depends_on(self, target))
        return REF_FAIL;
    hoststub::recordf("ReplaceReference(%d)", which);
    if (target) {
        target->dependents_.push_back(this);
        held_.push_back(target);
    }
    SetReference(which, target);
    ReferenceTarget* now = GetReference(which);
    if (target && now != target) {
        // The maker turned the target down: it stays with whoever held it before.
        held_.erase_first(target);
        target->dependents_.erase_first(this);
    }
    if (old != now)
        if (auto* self = dynamic_cast<ReferenceTarget*>(this); self && !self->dependents_.empty())
            hoststub::scene_changed();  // what its dependents evaluate through it changed
    if (old && old != now && held_.contains(old))
        release(old, deleteOld);
    return now == target ? REF_SUCCEED : REF_FAIL;
}

RefResult ReferenceMaker::DeleteReference(int which) { return ReplaceReference(which, nullptr); }

RefResult ReferenceMaker::DeleteAllRefs() {
    for (int i = NumRefs() - 1; i >= 0; --i)
        DeleteReference(i);
    while (!held_.empty())
        release(held_.back(), true);
    return REF_SUCCEED;
}

ReferenceTarget::~ReferenceTarget() {
    dying_ = true;
    if (!dependents_.empty())
        hoststub::scene_changed();
    for (ReferenceMaker* maker : Dependents()) {
        PartID part = PART_ALL;
        maker->NotifyRefChanged(FOREVER, this, part, REFMSG_TARGET_DELETED, TRUE);
        for (int i = 0; i < maker->NumRefs(); ++i)
            if (maker->GetReference(i) == this)
                maker->SetReference(i, nullptr);
        maker->held_.erase_all(this);
    }
    dependents_.clear();
}

std::vector<ReferenceMaker*> ReferenceTarget::Dependents() const { return dependents_.distinct(); }

RefResult ReferenceTarget::NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                                            SClass_ID sclass, BOOL propagate, RefTargetHandle target) {
    hoststub::recordf("NotifyDependents(%#x,%#lx)", message, static_cast<unsigned long>(partID));
    if (message != REFMSG_GET_CONTROL_DIM && !dependents_.empty())
        hoststub::scene_changed();  // a question changes nothing
    const std::vector<ReferenceMaker*> makers = Dependents();
    const std::uint64_t removals = dependents_.removals();
    for (ReferenceMaker* maker : makers) {
        // A dependent may drop its reference while an earlier one is told.
        if (dependents_.removals() != removals && !dependents_.contains(maker))
            continue;
        if (sclass != NOTIFY_ALL && maker->SuperClassID() != sclass)
            continue;
        PartID part = partID;
        const RefResult r = maker->NotifyRefChanged(changeInt, target ? target : this, part, message, propagate);
        if (propagate && r != REF_STOP)
            if (auto* next = dynamic_cast<ReferenceTarget*>(maker))
                next->NotifyDependents(changeInt, partID, message, sclass, propagate);
    }
    return REF_SUCCEED;
}

int ReferenceTarget::DoEnumDependents(DependentEnumProc* dep) {
    std::vector<ReferenceMaker*> todo{this};
    std::set<ReferenceMaker*> seen;
    for (std::size_t next = 0; next < todo.size();) {
        ReferenceMaker* maker = todo[next++];
        if (!seen.insert(maker).second)
            continue;
        const int answer = dep->proc(maker);
        if (answer == DependentEnumProc::DEP_ENUM_HALT)
            return 1;
        if (answer == DependentEnumProc::DEP_ENUM_SKIP)
            continue;
        if (auto* t = dynamic_cast<ReferenceTarget*>(maker)) {
            const auto more = t->Dependents();
            todo.insert(todo.end(), more.begin(), more.end());
        }
    }
    return 0;
}

RefTargetHandle ReferenceTarget::Clone(RemapDir&) { return nullptr; }

void ReferenceTarget::BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {
    hoststub::record("BaseClone");
    if (!from || !to)
        return;
    ICustAttribContainer* attribs = from->GetCustAttribContainer();
    if (!attribs)
        return;
    to->AllocCustAttribContainer();
    for (int i = 0; i < attribs->GetNumCustAttribs(); ++i) {
        CustAttrib* a = attribs->GetCustAttrib(i);
        to->GetCustAttribContainer()->AppendCustAttrib(a ? static_cast<CustAttrib*>(remap.CloneRef(a)) : nullptr);
    }
}

void ReferenceTarget::NotifyForeground(TimeValue) {}

RemapDir::RemapDir() = default;

RemapDir::~RemapDir() = default;

RefTargetHandle RemapDir::FindMapping(RefTargetHandle from) const {
    for (const auto& [old, clone] : map_)
        if (old == from)
            return clone;
    return nullptr;
}

void RemapDir::AddEntry(RefTargetHandle from, RefTargetHandle to) {
    if (from && !FindMapping(from))
        map_.emplace_back(from, to);
}

RefTargetHandle RemapDir::CloneRef(RefTargetHandle from) {
    if (!from)
        return nullptr;
    if (RefTargetHandle done = FindMapping(from))
        return done;
    RefTargetHandle clone = from->Clone(*this);
    AddEntry(from, clone);
    return clone;
}

RefTargetHandle CloneRefHierarchy(RefTargetHandle target) {
    RemapDir remap;
    return remap.CloneRef(target);
}
