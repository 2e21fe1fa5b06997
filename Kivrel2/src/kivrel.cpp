/*
 * Implements the shared Kivrel behaviour: entry bookkeeping, references, forwarding of key and IK
 * calls to the active entry, and the part reads that the typed controllers build their values
 * from. Entries and controllers are parallel vectors kept the same length; reference i is
 * controllers[i], and reference count() is the static sub-controller. Changes to the active entry
 * or to an entry's argument end in RefreshActiveEntry, which keeps the active entry tied to the
 * manager's current argument and notifies dependents. Editing pages hold the controller, so their
 * creation and deletion are ordered to keep it alive.
 */
#include "kivrel.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "kivrel_manager.h"
#include "kivrel_motion_dlg.h"
#include "kivrel_resources.h"
#include "kivrel_track_dlg.h"
#include "kx/utf8.h"

Kivrel::Kivrel(BOOL) { kivrelManager().RegisterController(this); }

Kivrel::~Kivrel() {
    kivrelManager().UnregisterController(this);
    if (motionDlg) {
        // This controller is already going: its page must not release (and so delete) it again.
        motionDlg->ForgetController();
        delete motionDlg;
    }
}

void Kivrel::EditTrackParams(TimeValue, ParamDimension*, const MCHAR*, HWND, Interface* ip, DWORD) {
    // The dialog comes by reference from kivrelTrackDialog, so it is pointed at this controller
    // only for the modal run.
    IKivrelControlTrackDlg& dialog = kivrelTrackDialog();
    dialog.SetController(this);
    dialog.Attach(ip, kivrelModuleHandle());
    dialog.DoModal();
    dialog.Detach();
    // A dialog that could not run kept its reference.
    dialog.SetController(nullptr);
}

void Kivrel::BeginEditParams(Interface* ip, ULONG, Animatable*) {
    // The new page holds this controller before the old one lets go, so it never drops to no reference.
    auto* next = new KivrelControlMotionDlg;
    next->SetController(this);
    delete std::exchange(motionDlg, next);
    // The rollup page's title is the controller's class name.
    MSTR title;
    GetClassName(title);
    motionDlg->Create(ip, kivrelModuleHandle(), title.c_str(), 0);
}

void Kivrel::EndEditParams(Interface*, ULONG, Animatable*) {
    // The page may hold the last reference: this controller may be gone afterwards.
    delete std::exchange(motionDlg, nullptr);
}

Animatable* Kivrel::SubAnim(int i) {
    // Sub-animatable count() is the static sub-controller, after the entries; any other index
    // outside the entries gives null.
    if (i == count())
        return staticController;
    return inRange(i) ? controllers[i] : nullptr;
}

// Builds labels such as "-><3>: Event" for the active entry whose argument 3 is current, or "   5:
// Event" for an inactive entry with argument 5.
MSTR Kivrel::SubAnimName(int i, bool) {
    if (i == count())
        return u"static";
    // Entries without a sub-controller get an empty name.
    if (!inRange(i) || !controllers[i])
        return {};
    const ArgEntry& entry = entries[i];
    const bool current = entry.argument == kivrelManager().GetCurrentArgument();
    char label[32];
    std::snprintf(label, sizeof label, current ? "<%d>: " : "%d: ", int(entry.argument));
    return (i == activeIndex ? u"->" : u"   ") + utf8_to_wide(label) + entry.name;
}

BOOL Kivrel::AssignController(Animatable* control, int subAnim) {
    // subAnim may equal count(), the static slot. Null is accepted and empties the slot; a
    // non-Control, or a controller of another super class, is refused before any reference
    // changes.
    if (subAnim < 0 || subAnim > count())
        return FALSE;
    auto* c = dynamic_cast<Control*>(control);
    if ((control && !c) || !fitsSlot(c))
        return FALSE;
    if (ReplaceReference(SubNumToRefNum(subAnim), c) != REF_SUCCEED)
        return FALSE;
    // Dependents hear that both the value and the sub-animatable structure changed.
    NotifyDependents(FOREVER, 0, REFMSG_CHANGE);
    NotifyDependents(FOREVER, 0, REFMSG_SUBANIM_STRUCTURE_CHANGED);
    return TRUE;
}

Control* Kivrel::activeSub() {
    if (staticMode || !inRange(activeIndex))
        return nullptr;
    return controllers[activeIndex];
}

// This call and the key and IK calls below it reach only the active entry's sub-controller; with
// none, queries answer FALSE or 0 and commands do nothing.
BOOL Kivrel::GetNextKeyTime(TimeValue t, DWORD flags, TimeValue& next) {
    Control* c = activeSub();
    return c ? c->GetNextKeyTime(t, flags, next) : FALSE;
}

void Kivrel::CopyKeysFromTime(TimeValue from, TimeValue to, DWORD flags) {
    if (Control* c = activeSub())
        c->CopyKeysFromTime(from, to, flags);
}

void Kivrel::DeleteKeyAtTime(TimeValue t) {
    if (Control* c = activeSub())
        c->DeleteKeyAtTime(t);
}

BOOL Kivrel::IsKeyAtTime(TimeValue t, DWORD flags) {
    Control* c = activeSub();
    return c ? c->IsKeyAtTime(t, flags) : FALSE;
}

int Kivrel::GetKeyTimes(std::vector<TimeValue>& times, Interval range, DWORD flags) {
    Control* c = activeSub();
    return c ? c->GetKeyTimes(times, range, flags) : 0;
}

int Kivrel::GetKeySelState(std::vector<bool>& selected, Interval range, DWORD flags) {
    Control* c = activeSub();
    return c ? c->GetKeySelState(selected, range, flags) : 0;
}

void Kivrel::DeleteKeys(DWORD flags) {
    if (Control* c = activeSub())
        c->DeleteKeys(flags);
}

void Kivrel::SelectKeys(TrackHitTab& hits, DWORD flags) {
    if (Control* c = activeSub())
        c->SelectKeys(hits, flags);
}

BOOL Kivrel::IsKeySelected(int index) {
    Control* c = activeSub();
    return c ? c->IsKeySelected(index) : FALSE;
}

void Kivrel::CloneSelectedKeys(BOOL offset) {
    if (Control* c = activeSub())
        c->CloneSelectedKeys(offset);
}

void Kivrel::AddNewKey(TimeValue t, DWORD flags) {
    if (Control* c = activeSub())
        c->AddNewKey(t, flags);
}

void Kivrel::NotifyForeground(TimeValue t) {
    if (Control* c = activeSub())
        c->NotifyForeground(t);
}

BOOL Kivrel::IsKeyable() {
    Control* c = activeSub();
    return c ? c->IsKeyable() : FALSE;
}

void Kivrel::EnumIKParams(IKEnumCallback& callback) {
    if (Control* c = activeSub())
        c->EnumIKParams(callback);
}

BOOL Kivrel::CompDeriv(TimeValue t, Matrix3& ptm, IKDeriv& derivs, DWORD flags) {
    Control* c = activeSub();
    return c ? c->CompDeriv(t, ptm, derivs, flags) : FALSE;
}

// Joins the non-empty ranges of every entry's sub-controller into one span from the earliest start
// to the latest end, gaps included: [0,10] and [50,300] give [0,300]. The static sub-controller is
// left out, and with no keyed entries the result stays NEVER.
Interval Kivrel::GetTimeRange(DWORD flags) {
    Interval range = NEVER;
    for (Control* c : controllers) {
        const Interval part = c ? c->GetTimeRange(flags) : NEVER;
        if (part.Empty())
            continue;
        if (range.Empty())
            range = part;
        else
            range.Set(std::min(range.Start(), part.Start()), std::max(range.End(), part.End()));
    }
    return range;
}

// Starts from the type's default dimension. The message carries dim's address in the part id, so a
// dependent that receives it can put its own dimension there.
ParamDimension* Kivrel::GetParamDimension(int) {
    ParamDimension* dim = defaultDim();
    NotifyDependents(FOREVER, reinterpret_cast<PartID>(&dim), REFMSG_GET_CONTROL_DIM);
    return dim;
}

// The static sub-controller is always driven at time 0 and the active entry at t; CommitValue and
// RestoreValue follow the same order.
void Kivrel::MouseCycleStarted(TimeValue t) {
    Animatable::MouseCycleStarted(t);
    if (staticController)
        staticController->MouseCycleStarted(0);
    if (Control* c = activeSub())
        c->MouseCycleStarted(t);
}

void Kivrel::MouseCycleCompleted(TimeValue t) {
    Animatable::MouseCycleCompleted(t);
    if (staticController)
        staticController->MouseCycleCompleted(0);
    if (Control* c = activeSub())
        c->MouseCycleCompleted(t);
}

void Kivrel::CommitValue(TimeValue t) {
    if (staticController)
        staticController->CommitValue(0);
    if (Control* c = activeSub())
        c->CommitValue(t);
}

void Kivrel::RestoreValue(TimeValue t) {
    if (staticController)
        staticController->RestoreValue(0);
    if (Control* c = activeSub())
        c->RestoreValue(t);
}

// Checks only the entries up to and including the active one; with no active entry (-1) the loop
// does not run and the answer is TRUE.
BOOL Kivrel::CanApplyEaseMultCurves() {
    for (int i = 0; i <= activeIndex && i < count(); ++i)
        if (controllers[i] && !controllers[i]->CanApplyEaseMultCurves())
            return FALSE;
    return TRUE;
}

// Any index at or past count() gives the static sub-controller; negative indices give null.
RefTargetHandle Kivrel::GetReference(int i) {
    if (i >= count())
        return staticController;
    return i >= 0 ? controllers[i] : nullptr;
}

bool Kivrel::fitsSlot(ReferenceTarget* target) {
    if (!target)
        return true;
    auto* c = dynamic_cast<Control*>(target);
    return c && c->SuperClassID() == SuperClassID();
}

// A target of the wrong kind is stored as null, leaving the slot empty. The vectors never grow
// here, so callers such as AppendController and Clone make the slot first.
void Kivrel::SetReference(int i, RefTargetHandle target) {
    Control* c = fitsSlot(target) ? static_cast<Control*>(target) : nullptr;
    if (i == count())
        staticController = c;
    else if (inRange(i))
        controllers[i] = c;
}

RefTargetHandle Kivrel::Clone(RemapDir& remap) {
    // The clone is sized before its references are replaced, so that ReplaceReference(i) finds
    // slot i. The active index is copied as it is, without telling the manager.
    Kivrel* clone = CreateEmptyClone();
    clone->resizeEntries(count());
    for (int i = 0; i < count(); ++i) {
        clone->ReplaceReference(i, remap.CloneRef(controllers[i]));
        clone->entries[i] = entries[i];
    }
    // Reference count() is the clone's static slot, so this replaces its fresh default static
    // sub-controller.
    clone->ReplaceReference(count(), remap.CloneRef(staticController));
    clone->activeIndex = activeIndex;
    return clone;
}

// Releases references from the top down while their slots still exist, then resizes both vectors;
// growing adds empty slots and default entries (argument 0, name "Event").
void Kivrel::resizeEntries(int size) {
    for (int i = count() - 1; i >= size; --i)
        DeleteReference(i);
    controllers.resize(size, nullptr);
    entries.resize(size);
}

// Reads at time 0 with the caller's method and discards the validity; with no static
// sub-controller the value is left untouched.
void Kivrel::GetStaticValue(void* value, GetSetMethod method) {
    Interval valid = NEVER;
    if (staticController)
        staticController->GetValue(0, value, valid, method);
}

void Kivrel::SetStaticMode(bool on) {
    // An unchanged mode sends no notification.
    if (on == staticMode)
        return;
    staticMode = on;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

int Kivrel::AppendController(Control* c) {
    if (!c || !fitsSlot(c))
        return -1;
    const int index = count();
    // Both vectors grow before ReplaceReference so SetReference finds the slot; on refusal they
    // shrink back and nothing else has changed.
    entries.emplace_back();
    controllers.push_back(nullptr);
    if (ReplaceReference(index, c) != REF_SUCCEED) {
        // Refused: it would close a cycle.
        entries.pop_back();
        controllers.pop_back();
        return -1;
    }
    // The new entry becomes active, and its argument (0 for a fresh entry) becomes the manager's
    // current argument.
    SetActiveIndex(index);
    return index;
}

bool Kivrel::RemoveController(int index) {
    if (!inRange(index))
        return false;
    // The reference is released before erasing, while its index still names the slot.
    DeleteReference(index);
    entries.erase(entries.begin() + index);
    controllers.erase(controllers.begin() + index);
    // The active index follows its entry: with active 3, removing entry 1 makes it 2; removing the
    // active entry clears it.
    if (index < activeIndex)
        SetActiveIndex(activeIndex - 1);
    else if (index == activeIndex)
        SetActiveIndex(-1);
    // Also covers removals after the active entry, where no SetActiveIndex call has notified
    // dependents of the changed structure.
    RefreshActiveEntry();
    return true;
}

void Kivrel::SetActiveIndex(int index) {
    // Any negative index clears. Otherwise the manager takes the entry's argument first, so the
    // refresh that follows keeps the entry active.
    if (index < 0) {
        activeIndex = -1;
    } else {
        const std::int32_t argument = entries[index].argument;  // checks the index first
        activeIndex = index;
        kivrelManager().SetCurrentArgument(argument);
    }
    RefreshActiveEntry();
}

bool Kivrel::SetEntryName(int index, const MSTR& name) {
    if (!inRange(index))
        return false;
    entries[index].name = name;
    RefreshActiveEntry();
    return true;
}

bool Kivrel::SetEntryArgument(int index, int argument) {
    if (!inRange(index))
        return false;
    entries[index].argument = argument;
    // For the active entry the manager follows the new argument so the entry stays active; for any
    // other entry only the stored value changes.
    if (index == activeIndex)
        kivrelManager().SetCurrentArgument(argument);
    RefreshActiveEntry();
    return true;
}

void Kivrel::StoreEntryArgument(int index, int argument) {
    // With no range check, entries[index] throws for a bad index. If this is the active entry and
    // the argument changed, the refresh deactivates it.
    entries[index].argument = argument;
    RefreshActiveEntry();
}

void Kivrel::ActivateByCurrentArgument() {
    const int current = kivrelManager().GetCurrentArgument();
    // The first entry whose argument equals the current one becomes active: arguments 2, 5, 5 with
    // current 5 activate index 1. With no match, the manager's current argument becomes -1.
    activeIndex = -1;
    for (int i = 0; i < count() && activeIndex < 0; ++i)
        if (entries[i].argument == current)
            activeIndex = i;
    kivrelManager().SetCurrentArgument(activeIndex >= 0 ? current : -1);
    RefreshActiveEntry();
}

bool Kivrel::RemoveByCurrentArgument() {
    const int current = kivrelManager().GetCurrentArgument();
    // Only the first matching entry is removed.
    for (int i = 0; i < count(); ++i)
        if (entries[i].argument == current)
            return RemoveController(i);
    return false;
}

void Kivrel::RefreshActiveEntry() {
    if (activeIndex >= 0 && entries[activeIndex].argument != kivrelManager().GetCurrentArgument())
        SetActiveIndex(-1);
    NotifyDependents(FOREVER, 0, REFMSG_CHANGE, NOTIFY_ALL, TRUE);
    NotifyDependents(FOREVER, 0, REFMSG_SUBANIM_STRUCTURE_CHANGED, NOTIFY_ALL, TRUE);
}

Kivrel::ValueTarget Kivrel::valueTarget(TimeValue t) {
    // Outside animation, or in static mode, the static sub-controller at time 0 is the target,
    // with entry -1. readBefore then adds nothing, and readAfter reads every entry from 0.
    if (!staticMode && inRange(activeIndex) && Animating())
        return {controllers[activeIndex], t, activeIndex};
    return {staticController, 0, -1};
}

TimeValue Kivrel::argumentTime(int index, TimeValue t) {
    // Asks the manager for the time at which this entry's sub-controller is read, given its
    // argument and the scene time t.
    return kivrelManager().GetArgumentTime(entries[index].argument, t);
}

void Kivrel::readParts(TimeValue t, void* accumulator, bool withStatic, int first, int last, Interval* entriesValid) {
    // Each part adds onto the accumulator as CTRL_RELATIVE, so the order (static part, then
    // entries in index order) matters for matrices. The static part's validity is dropped; entries
    // narrow entriesValid only when it is given.
    Interval scratch = FOREVER;
    if (withStatic && staticController)
        staticController->GetValue(0, accumulator, scratch, CTRL_RELATIVE);
    for (int i = first; i < last; ++i) {
        if (Control* c = controllers[i])
            c->GetValue(argumentTime(i, t), accumulator, entriesValid ? *entriesValid : scratch, CTRL_RELATIVE);
    }
}

void Kivrel::readBefore(const ValueTarget& target, TimeValue t, void* accumulator) {
    // For an entry target: the static part and entries 0 .. entry-1.
    if (target.entry >= 0)
        readParts(t, accumulator, true, 0, target.entry);
}

void Kivrel::readAfter(const ValueTarget& target, TimeValue t, void* accumulator) {
    // Entries after the target: entry 2 of 5 gives entries 3 and 4. In static mode there are none,
    // since the value then holds only the static part.
    if (!staticMode)
        readParts(t, accumulator, false, target.entry + 1, count());
}

void Kivrel::notifyValueSet() {
    // PART_ALL here, unlike the part 0 that RefreshActiveEntry sends, marks every part of the
    // value as changed.
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE, NOTIFY_ALL, TRUE);
    NotifyDependents(FOREVER, PART_ALL, 0xFE, NOTIFY_ALL, TRUE);
}
