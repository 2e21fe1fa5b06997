#include "host/cust_attrib.h"

#include <string>

ParamDlg* CustAttrib::CreateParamDlg(HWND, IMtlParams*) { return nullptr; }

bool CustAttrib::CheckCopyAttribTo(ICustAttribContainer*) { return true; }

RefTargetHandle ICustAttribContainer::GetReference(int i) { return GetCustAttrib(i); }

void ICustAttribContainer::SetReference(int i, RefTargetHandle target) {
    if (i >= 0 && i < NumRefs())
        attribs_[i] = static_cast<CustAttrib*>(target);
}

Animatable* ICustAttribContainer::SubAnim(int i) { return GetCustAttrib(i); }

MSTR ICustAttribContainer::SubAnimName(int i, bool) {
    CustAttrib* a = GetCustAttrib(i);
    return a && a->GetName() ? MSTR(a->GetName()) : MSTR();
}

CustAttrib* ICustAttribContainer::GetCustAttrib(int i) const {
    return i >= 0 && i < int(attribs_.size()) ? attribs_[i] : nullptr;
}

void ICustAttribContainer::AppendCustAttrib(CustAttrib* attrib) { InsertCustAttrib(int(attribs_.size()), attrib); }

void ICustAttribContainer::SetCustAttrib(int i, CustAttrib* attrib) { ReplaceReference(i, attrib); }

void ICustAttribContainer::InsertCustAttrib(int i, CustAttrib* attrib) {
    if (i < 0 || i > int(attribs_.size()))
        return;
    attribs_.insert(attribs_.begin() + i, nullptr);
    if (ReplaceReference(i, attrib) != REF_SUCCEED)
        attribs_.erase(attribs_.begin() + i);
}

void ICustAttribContainer::RemoveCustAttrib(int i) {
    if (i < 0 || i >= int(attribs_.size()))
        return;
    DeleteReference(i);
    attribs_.erase(attribs_.begin() + i);
}
