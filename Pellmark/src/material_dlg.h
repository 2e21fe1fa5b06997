// MaterialDlg: the material attribute's rollout in the host's material editor ("Material Attributes"). The
// attribute makes and owns it; the host shows it through CustAttrib::CreateParamDlg. The controls show the
// attribute's description; a change of the opacity or decal list, a click on a check box or Enter in the
// user-uniforms edit stores every control back, and choosing another library material replaces the description
// and empties the user uniforms. Host user-interface thread only.
#pragma once

#include <string>

#include "host/rollup.h"

class MaterialAttrib;
class ICustEdit;

inline constexpr Class_ID MATERIAL_DLG_CLASS_ID{0x1C277801, 0x507F7191};

class MaterialDlg : public ParamDlg {
public:
    explicit MaterialDlg(MaterialAttrib* attrib) : attrib_(attrib) {}
    // Clears the page's user data and removes the page.
    ~MaterialDlg() override;
    MaterialDlg(const MaterialDlg&) = delete;
    MaterialDlg& operator=(const MaterialDlg&) = delete;

    // Adds the rollout page to the material editor (replacing a page this rollout still has) and fits its width.
    void show(HWND materialEditor, IMtlParams* params);

    Class_ID ClassID() override { return MATERIAL_DLG_CLASS_ID; }
    void SetThing(ReferenceTarget*) override {}
    ReferenceTarget* GetThing() override { return nullptr; }
    void SetTime(TimeValue) override {}
    void ReloadDialog() override { refresh(); }
    void DeleteThis() override {}  // the attribute owns the rollout
    void ActivateDlg(BOOL) override { refresh(); }

private:
    static INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
    void init(HWND window);
    void removePage();
    // Drops what belongs to the page once it is gone or going.
    void forgetPage();
    void fitWidth();
    void refresh();
    void store();
    void chooseMaterial();
    void setToMaterials();
    // The library name of the combo's selected row; null when no row is selected.
    const std::string* selectedMaterial() const;

    MaterialAttrib* attrib_;
    HWND editor_ = nullptr;
    HWND rollout_ = nullptr;
    IMtlParams* params_ = nullptr;
    HWND materialCombo_ = nullptr;
    ICustEdit* userUniforms_ = nullptr;
};
