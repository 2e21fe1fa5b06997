// Pellmark in the host's utility command panel: a rollup with two buttons over the scene's materials. "Make Cool"
// gives each material an attribute (set to "default" when new), "No Good" removes every attribute; Multi/Sub-Object
// materials stand for their sub-materials. One process-wide object, made by PellmarkClassDesc. Host
// user-interface thread only.
#pragma once

#include "host/class_desc.h"
#include "host/utility_obj.h"
#include "ma/wtl_panel.h"

inline constexpr Class_ID PELLMARK_CLASS_ID{0x7408371E, 0x63865983};

class MaterialPanel : public ma::WTLPanel<MaterialPanel> {
public:
    MaterialPanel();
    INT_PTR handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

class Pellmark : public UtilityObj {
public:
    void BeginEditParams(Interface* ip, IUtil* iu) override;
    void EndEditParams(Interface* ip, IUtil* iu) override;
    void DeleteThis() override {}  // static
    void SelectionSetChanged(Interface*, IUtil*) override {}

private:
    Interface* ip_ = nullptr;
    IUtil* iu_ = nullptr;
    MaterialPanel panel_;
};

class PellmarkClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return TRUE; }
    void* Create(BOOL loading = FALSE) override;
    const MCHAR* ClassName() override;
    const MCHAR* NonLocalizedClassName() override { return u"Pellmark"; }
    SClass_ID SuperClassID() override { return UTILITY_CLASS_ID; }
    Class_ID ClassID() override { return PELLMARK_CLASS_ID; }
    const MCHAR* Category() override;
    HINSTANCE HInstance() override;
};

PellmarkClassDesc* getPellmarkClassDesc();
