// Animatable parameters of host objects (a light's colour, a map's amount), as the sub-animatables through which
// plug-ins find them by display name. A parameter answers GetInterface(I_CONTROL) with its controller, null while
// it is constant; its owner keeps the constant value. A group gathers parameters under one sub-animatable
// ("Parameters", "Maps"). Both reference what they hold, so they own it.
#pragma once

#include <vector>

#include "host/control.h"

namespace hoststub {

class HOSTSTUB_API Parameter : public ReferenceTarget {
public:
    explicit Parameter(MSTR name) : name_(std::move(name)) {}

    const MSTR& name() const { return name_; }
    Control* controller() const { return controller_; }
    // Animates the parameter with `c` (null makes it constant again).
    void set_controller(Control* c) { ReplaceReference(0, c); }

    void* GetInterface(ULONG id) override;
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? controller_ : nullptr; }
    void SetReference(int i, RefTargetHandle target) override;
    int NumSubs() override { return controller_ ? 1 : 0; }
    Animatable* SubAnim(int i) override { return i == 0 ? controller_ : nullptr; }
    MSTR SubAnimName(int i, bool localized = true) override;
    int SubNumToRefNum(int i) override { return i == 0 ? 0 : -1; }
    BOOL AssignController(Animatable* control, int subAnim) override;

private:
    MSTR name_;
    Control* controller_ = nullptr;
};

class HOSTSTUB_API ParameterGroup : public ReferenceTarget {
public:
    // A new parameter at the end of the group.
    Parameter* add(const MSTR& name);
    // The first parameter of that name, or null.
    Parameter* find(const MSTR& name) const;

    int NumRefs() override { return int(items_.size()); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    int NumSubs() override { return int(items_.size()); }
    Animatable* SubAnim(int i) override { return GetReference(i); }
    MSTR SubAnimName(int i, bool localized = true) override;

private:
    std::vector<Parameter*> items_;
};

}  // namespace hoststub
