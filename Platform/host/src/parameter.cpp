/*
 * Parameter is a named sub-animatable with one reference slot, its controller, which it also hands
 * out for I_CONTROL. ParameterGroup keeps a growing list of Parameters as its references and finds
 * them by name.
 */
#include "host/parameter.h"

namespace hoststub {

void* Parameter::GetInterface(ULONG id) { return id == I_CONTROL ? controller_ : ReferenceTarget::GetInterface(id); }

void Parameter::SetReference(int i, RefTargetHandle target) {
    if (i == 0)
        controller_ = static_cast<Control*>(target);
}

MSTR Parameter::SubAnimName(int i, bool) {
    MSTR name;
    if (i == 0 && controller_)
        controller_->GetClassName(name);
    return name;
}

BOOL Parameter::AssignController(Animatable* control, int subAnim) {
    auto* c = dynamic_cast<Control*>(control);
    // Only slot 0 exists. A non-null animatable that is not a Control is refused, while null
    // clears the controller through ReplaceReference.
    if (subAnim != 0 || (control && !c))
        return FALSE;
    return ReplaceReference(0, c) == REF_SUCCEED;
}

Parameter* ParameterGroup::add(const MSTR& name) {
    // The slot is pushed first so that index size - 1 exists when ReplaceReference fills it.
    items_.push_back(nullptr);
    auto* p = new Parameter(name);
    ReplaceReference(int(items_.size()) - 1, p);
    return p;
}

Parameter* ParameterGroup::find(const MSTR& name) const {
    for (Parameter* p : items_)
        if (p && p->name() == name)
            return p;
    return nullptr;
}

RefTargetHandle ParameterGroup::GetReference(int i) { return i >= 0 && i < NumRefs() ? items_[i] : nullptr; }

void ParameterGroup::SetReference(int i, RefTargetHandle target) {
    if (i >= 0 && i < NumRefs())
        items_[i] = static_cast<Parameter*>(target);
}

MSTR ParameterGroup::SubAnimName(int i, bool) {
    Parameter* p = i >= 0 && i < NumRefs() ? items_[i] : nullptr;
    return p ? p->name() : MSTR();
}

}  // namespace hoststub
