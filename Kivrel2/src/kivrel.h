// Kivrel: the common base of the six argument controllers. A static sub-controller holds the rest value (always
// read at time 0); a list of entries pairs an animation argument with a keyed sub-controller, evaluated at the
// time the manager gives for that argument. References 0 .. count-1 are the entries' sub-controllers and
// reference count the static one. At most one entry is active, and only while its argument is the manager's
// current argument: the host's key tools and interactive changes reach it. An entry whose sub-controller is
// missing (not restored, or deleted elsewhere) contributes nothing and answers no forwarded call.
// Every slot holds a controller of the controller's own super class (its kind of value) or nothing: values pass
// through untyped pointers, so a slot given anything else is left empty and the host's ReplaceReference fails;
// AssignController and AppendController refuse it before changing anything.
// Out-of-range indices of the queries answer as IKivrel says; SetActiveIndex and SetArgValue throw
// std::out_of_range ("invalid vector subscript") for an index at or above the count, before changing anything.
// The constructor registers the controller with the manager, the destructor unregisters it.
// Host user-interface thread only.
#pragma once

#include <cstdint>

#include "kivrel/IKivrel.h"
#include "kx/containers.h"

class KivrelControlMotionDlg;

class Kivrel : public IKivrel {
public:
    struct ArgEntry {
        std::int32_t argument = 0;
        MSTR name = u"Event";
    };

    explicit Kivrel(BOOL loading);
    ~Kivrel() override;

    // Animatable
    void DeleteThis() override { delete this; }
    int NumSubs() override { return count(); }
    Animatable* SubAnim(int i) override;
    MSTR SubAnimName(int i, bool localized = true) override;
    int SubNumToRefNum(int i) override { return i > count() ? -1 : i; }
    BOOL AssignController(Animatable* control, int subAnim) override;
    BOOL GetNextKeyTime(TimeValue t, DWORD flags, TimeValue& next) override;
    void CopyKeysFromTime(TimeValue from, TimeValue to, DWORD flags) override;
    void DeleteKeyAtTime(TimeValue t) override;
    BOOL IsKeyAtTime(TimeValue t, DWORD flags) override;
    int GetKeyTimes(std::vector<TimeValue>& times, Interval range, DWORD flags) override;
    int GetKeySelState(std::vector<bool>& selected, Interval range, DWORD flags) override;
    void DeleteKeys(DWORD flags) override;
    void SelectKeys(TrackHitTab& hits, DWORD flags) override;
    BOOL IsKeySelected(int index) override;
    void CloneSelectedKeys(BOOL offset = FALSE) override;
    void AddNewKey(TimeValue t, DWORD flags) override;
    Interval GetTimeRange(DWORD flags) override;
    int TrackParamsType() override { return TRACKPARAMS_WHOLE; }
    // The entries' dialog: modal from the track view, a rollup page of the motion panel while edited there.
    void EditTrackParams(TimeValue t, ParamDimension* dim, const MCHAR* name, HWND parent, Interface* ip,
                         DWORD flags) override;
    void BeginEditParams(Interface* ip, ULONG flags, Animatable* prev = nullptr) override;
    void EndEditParams(Interface* ip, ULONG flags, Animatable* next = nullptr) override;
    ParamDimension* GetParamDimension(int i) override;
    void MouseCycleStarted(TimeValue t) override;
    void MouseCycleCompleted(TimeValue t) override;

    // ReferenceMaker / ReferenceTarget
    int NumRefs() override { return count() + 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
        return REF_SUCCEED;
    }
    RefTargetHandle Clone(RemapDir& remap) override;
    void NotifyForeground(TimeValue t) override;

    // Control
    void CommitValue(TimeValue t) override;
    void RestoreValue(TimeValue t) override;
    BOOL IsLeaf() override { return FALSE; }
    BOOL IsKeyable() override;
    BOOL CanApplyEaseMultCurves() override;
    void EnumIKParams(IKEnumCallback& callback) override;
    BOOL CompDeriv(TimeValue t, Matrix3& ptm, IKDeriv& derivs, DWORD flags) override;

    // IKivrel (SetArgValue is per type)
    void GetStaticValue(void* value, GetSetMethod method) override;
    void SetStaticMode(bool on) override;
    bool IsStaticMode() override { return staticMode; }
    int GetControllerCount() override { return count(); }
    Control* GetController(int index) override { return inRange(index) ? controllers[index] : nullptr; }
    int AppendController(Control* c) override;
    int AppendNewController() override { return AppendController(CreateDefaultSubController()); }
    bool RemoveController(int index) override;
    int GetActiveIndex() override { return activeIndex; }
    void SetActiveIndex(int index) override;
    MSTR GetEntryName(int index) override { return inRange(index) ? entries[index].name : MSTR(); }
    int GetEntryArgument(int index) override { return inRange(index) ? entries[index].argument : -1; }
    bool SetEntryName(int index, const MSTR& name) override;
    bool SetEntryArgument(int index, int argument) override;
    void ActivateByCurrentArgument() override;
    bool RemoveByCurrentArgument() override;

    // A controller of the same type with only a fresh default static sub-controller.
    virtual Kivrel* CreateEmptyClone() = 0;
    // A sub-controller of the type's default kind for a new entry.
    virtual Control* CreateDefaultSubController() = 0;

    // Drops the active entry when its argument is no longer current, then tells the dependents that the value
    // and the sub-animatables changed.
    void RefreshActiveEntry();
    // Stores entry index's argument without making it current (SetEntryArgument does for the active entry),
    // then refreshes the active entry. Throws like SetActiveIndex for an index outside the entries.
    void StoreEntryArgument(int index, int argument);

protected:
    // Where a value change goes: the active entry at t, or the static sub-controller at time 0 (entry -1).
    struct ValueTarget {
        Control* control;
        TimeValue time;
        int entry;
    };
    // The active entry while not in static mode and the host animates; else the static sub-controller.
    ValueTarget valueTarget(TimeValue t);

    // Relative reads into `accumulator`: the static sub-controller at time 0 when `withStatic`, then entries
    // first .. last-1, each at its argument's time. The entries narrow `entriesValid` when it is given.
    void readParts(TimeValue t, void* accumulator, bool withStatic, int first, int last,
                   Interval* entriesValid = nullptr);
    // Every part the value is made of: the static sub-controller, and the entries unless in static mode.
    void readAll(TimeValue t, void* accumulator, Interval* entriesValid = nullptr) {
        readParts(t, accumulator, true, 0, staticMode ? 0 : count(), entriesValid);
    }
    // The parts a change of `target` keeps that are read before it, and those read after it.
    void readBefore(const ValueTarget& target, TimeValue t, void* accumulator);
    void readAfter(const ValueTarget& target, TimeValue t, void* accumulator);
    // A change of a transform type: its target, and the parts it keeps composed before and after it.
    struct TransformChange {
        ValueTarget target;
        Matrix3 before, after;
    };
    TransformChange transformChange(TimeValue t) {
        TransformChange change{valueTarget(t), {}, {}};
        if (change.target.control) {
            readBefore(change.target, t, &change.before);
            readAfter(change.target, t, &change.after);
        }
        return change;
    }
    // Transforms: a relative read applies every part to the caller's Matrix3 and answers false; an absolute one
    // composes them into `total` and answers true, for the type to take its value from.
    bool composeParts(TimeValue t, void* value, GetSetMethod method, Matrix3& total) {
        readAll(t, method == CTRL_RELATIVE ? value : &total);
        return method == CTRL_ABSOLUTE;
    }
    // The static sub-controller alone, at time 0.
    void readStatic(void* accumulator) { readParts(0, accumulator, true, 0, 0); }

    // Entry index's sub-controller (null when missing); throws for an index outside the entries.
    Control* entryController(int index) { return controllers[index]; }
    // Sets entry index's sub-controller at t, absolute and committed; nothing when it is missing.
    void setEntryValue(int index, TimeValue t, void* value) {
        if (Control* c = entryController(index))
            c->SetValue(t, value, 1, CTRL_ABSOLUTE);
    }
    TimeValue argumentTime(int index, TimeValue t);
    Control* staticSub() { return staticController; }
    // REFMSG_CHANGE and message 0xFE to the dependents.
    void notifyValueSet();

    bool inRange(int index) const { return index >= 0 && index < count(); }
    // Null, or a controller of this one's kind of value.
    bool fitsSlot(ReferenceTarget* target);
    int count() const { return int(entries.size()); }

private:
    // The active entry's sub-controller while one may be reached; null in static mode, without an active entry
    // or when its sub-controller is missing.
    Control* activeSub();
    // Drops entries from `size` on, releasing their sub-controllers, or adds default entries.
    void resizeEntries(int size);

    Control* staticController = nullptr;
    bool staticMode = false;
    kx::vector<Control*> controllers;
    kx::vector<ArgEntry> entries;
    std::int32_t activeIndex = -1;
    KivrelControlMotionDlg* motionDlg = nullptr;
};
