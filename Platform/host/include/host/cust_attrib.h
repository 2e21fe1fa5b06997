// Custom attributes: plug-in objects that ride on another host object (a material, a node) in its
// custom-attribute container (Animatable::GetCustAttribContainer). The container references its attributes, so it
// owns them; an entry may be null. Host user-interface thread only.
#pragma once

#include "host/reference.h"

class IMtlParams;
class ParamDlg;
class ICustAttribContainer;

inline constexpr SClass_ID CUST_ATTRIB_CLASS_ID = 0x1160;

class HOSTSTUB_API CustAttrib : public ReferenceTarget {
public:
    SClass_ID SuperClassID() override { return CUST_ATTRIB_CLASS_ID; }
    virtual const MCHAR* GetName() { return u"Custom Attribute"; }
    // The attribute's rollout in the material editor; null when it has none.
    virtual ParamDlg* CreateParamDlg(HWND materialEditor, IMtlParams* params);
    // Whether copying the owner may copy this attribute to `to`.
    virtual bool CheckCopyAttribTo(ICustAttribContainer* to);
};

class HOSTSTUB_API ICustAttribContainer : public ReferenceTarget {
public:
    // The owner deletes its container; a reference to it never does.
    explicit ICustAttribContainer(Animatable* owner) : owner_(owner) { HostOwned(); }

    Class_ID ClassID() override { return Class_ID(0x5ddb3626, 0x23b708db); }
    int NumRefs() override { return int(attribs_.size()); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    int NumSubs() override { return int(attribs_.size()); }
    Animatable* SubAnim(int i) override;
    MSTR SubAnimName(int i, bool localized = true) override;

    int GetNumCustAttribs() const { return int(attribs_.size()); }
    // Null for an empty entry or an index out of range.
    CustAttrib* GetCustAttrib(int i) const;
    void AppendCustAttrib(CustAttrib* attrib);
    // Replaces entry i (out of range: nothing); the old attribute is released.
    void SetCustAttrib(int i, CustAttrib* attrib);
    // Inserts before entry i; i at the end appends.
    void InsertCustAttrib(int i, CustAttrib* attrib);
    // Removes entry i; the later entries move down by one.
    void RemoveCustAttrib(int i);
    Animatable* GetOwner() const { return owner_; }

private:
    Animatable* owner_;
    std::vector<CustAttrib*> attribs_;
};
