// The object graph. A ReferenceMaker holds numbered references to ReferenceTargets; a target knows its dependents
// (the makers that reference it) and tells them of changes through NotifyRefChanged.
// Ownership: references own their targets. A target whose last reference is dropped (ReplaceReference,
// DeleteReference, DeleteAllRefs, or the maker's destruction) is deleted with DeleteThis, unless it is host-owned
// (HostOwned(), e.g. scene nodes). Every referenced object must therefore come from `new`. A deleted target sends
// REFMSG_TARGET_DELETED to the dependents it still has and is cleared from their reference slots. A reference that
// would make a cycle is refused (REF_FAIL), and so is one the maker's SetReference does not store (a target of a
// kind the slot does not hold): the target is then left as it was. Host user-interface thread only.
#pragma once

#include <vector>

#include "host/animatable.h"
#include "host/link_list.h"
#include "host/save_load.h"

class ReferenceTarget;
using RefTargetHandle = ReferenceTarget*;
using RefMakerHandle = class ReferenceMaker*;

using RefMessage = unsigned int;
inline constexpr RefMessage REFMSG_CHANGE = 0x50;
inline constexpr RefMessage REFMSG_TARGET_DELETED = 0x51;
inline constexpr RefMessage REFMSG_GET_CONTROL_DIM = 0x52;
inline constexpr RefMessage REFMSG_SUBANIM_STRUCTURE_CHANGED = 0x102;
// To a target's remaining dependents when one of them dropped its reference; not while a whole scene is destroyed,
// as everything in it goes (hoststub::Scene).
inline constexpr RefMessage REFMSG_REF_DELETED = 0x103;

// Which part of a target changed; REFMSG_GET_CONTROL_DIM carries an address in it.
using PartID = ULONG_PTR;
inline constexpr PartID PART_ALL = 0x800037FF;

// The super class filter of NotifyDependents that reaches every dependent.
inline constexpr SClass_ID NOTIFY_ALL = 0xFFFFFFF0;
inline constexpr SClass_ID REF_MAKER_CLASS_ID = 0x100;
inline constexpr SClass_ID REF_TARGET_CLASS_ID = 0x101;

enum RefResult { REF_FAIL = 0, REF_SUCCEED = 1, REF_DONTCARE = 2, REF_STOP = 3 };

class HOSTSTUB_API ReferenceMaker : public Animatable {
public:
    ReferenceMaker() = default;
    // Drops every reference the maker still holds.
    ~ReferenceMaker() override;

    SClass_ID SuperClassID() override { return REF_MAKER_CLASS_ID; }

    virtual int NumRefs() { return 0; }
    virtual RefTargetHandle GetReference(int i);
    // Stores a reference in slot i; the host calls it, plug-ins call ReplaceReference.
    virtual void SetReference(int i, RefTargetHandle target);
    virtual RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                                       RefMessage message, BOOL propagate);

    virtual IOResult Save(ISave* isave);
    virtual IOResult Load(ILoad* iload);

    // Makes `target` reference `which` and this maker its dependent. The old target is released: deleted when
    // it has no dependent left and `deleteOld` is set. REF_FAIL for an index outside NumRefs or a cycle.
    RefResult ReplaceReference(int which, RefTargetHandle target, BOOL deleteOld = TRUE);
    RefResult DeleteReference(int which);
    // Drops every reference, the slots and any link a slot no longer shows.
    RefResult DeleteAllRefs();

private:
    friend class ReferenceTarget;
    // Once per reference held, as the targets list this maker.
    hoststub::LinkList<ReferenceTarget> held_;
    void release(ReferenceTarget* target, bool deleteWhenFree);
};

// Answers each dependent that DoEnumDependents visits.
class HOSTSTUB_API DependentEnumProc {
public:
    enum { DEP_ENUM_CONTINUE = 0, DEP_ENUM_HALT = 1, DEP_ENUM_SKIP = 2 };
    virtual ~DependentEnumProc() = default;
    virtual int proc(ReferenceMaker* maker) = 0;
};

class RemapDir;

class HOSTSTUB_API ReferenceTarget : public ReferenceMaker {
public:
    ReferenceTarget() = default;
    // Tells the remaining dependents (REFMSG_TARGET_DELETED) and clears their slots that hold this target.
    ~ReferenceTarget() override;

    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }

    // Each dependent's NotifyRefChanged; with `propagate`, unless it answers REF_STOP, a dependent that is itself
    // a target passes the message on to its own dependents. `sclass` NOTIFY_ALL reaches every dependent, another
    // value only dependents of that super class.
    RefResult NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                               SClass_ID sclass = NOTIFY_ALL, BOOL propagate = TRUE, RefTargetHandle target = nullptr);
    // Visits this target, then its dependents and theirs, each maker once; 1 when the proc halted the walk.
    int DoEnumDependents(DependentEnumProc* dep);
    // The direct dependents, once each, in the order they first referenced this target.
    std::vector<ReferenceMaker*> Dependents() const;

    // A copy of this object whose references are remapped through `remap`; null when the class cannot clone.
    virtual RefTargetHandle Clone(RemapDir& remap);
    // The host's part of a clone: `to` gets clones of `from`'s custom attributes.
    void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap);
    virtual void NotifyForeground(TimeValue t);

protected:
    // The host owns this object elsewhere: dropping its last reference does not delete it.
    void HostOwned() { hostOwned_ = true; }

private:
    friend class ReferenceMaker;
    hoststub::LinkList<ReferenceMaker> dependents_;  // once per reference held on this target
    bool hostOwned_ = false;
    bool dying_ = false;
};

// One clone operation: every object is cloned once, so shared references stay shared in the copy.
class HOSTSTUB_API RemapDir {
public:
    RemapDir();
    ~RemapDir();
    RemapDir(const RemapDir&) = delete;
    RemapDir& operator=(const RemapDir&) = delete;

    // The clone of `from` in this operation, made on first request; null for null.
    RefTargetHandle CloneRef(RefTargetHandle from);
    RefTargetHandle FindMapping(RefTargetHandle from) const;
    void AddEntry(RefTargetHandle from, RefTargetHandle to);

private:
    std::vector<std::pair<RefTargetHandle, RefTargetHandle>> map_;
};

// A clone of `target` and everything it references.
HOSTSTUB_API RefTargetHandle CloneRefHierarchy(RefTargetHandle target);
