/*
 * Connects the utility panel to the host. PellmarkClassDesc::Create hands out the one static
 * Pellmark, and BeginEditParams adds the page built from IDD_UTILITY_PANEL. MaterialPanel routes
 * that page's two buttons to makeCool and noGood, and EndEditParams takes the page away again.
 */
#include "pellmark_utility.h"

#include "pellmark_resources.h"
#include "plugin_instance.h"
#include "resource_ids.h"
#include "scene_material_walk.h"

namespace {

// A function-local static, built at the first Create and kept until the process exits; this is why
// DeleteThis does nothing.
Pellmark& theUtility() {
    static Pellmark utility;
    return utility;
}

}  // namespace

MaterialPanel::MaterialPanel() : WTLPanel(IDD_UTILITY_PANEL) {}

// Answers TRUE for WM_DESTROY and for a click on either button. Everything else returns FALSE,
// including other WM_COMMAND notifications.
INT_PTR MaterialPanel::handleMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_DESTROY)
        return TRUE;
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_MAKE_COOL:
        makeCool();
        return TRUE;
    case IDC_NO_GOOD:
        noGood();
        return TRUE;
    default:
        return FALSE;
    }
}

void Pellmark::BeginEditParams(Interface* ip, IUtil* iu) {
    ip_ = ip;
    iu_ = iu;
    panel_.removePage();
    // The Make Cool button is enabled only when addPage returned a page.
    if (HWND page = panel_.addPage(ip, pluginInstance, u"Pellmark"))
        EnableWindow(GetDlgItem(page, IDC_MAKE_COOL), TRUE);
}

void Pellmark::EndEditParams(Interface*, IUtil*) {
    ip_ = nullptr;
    iu_ = nullptr;
    panel_.removePage();
}

// The loading flag is ignored, and every call returns the same object, cast to the UtilityObj
// base.
void* PellmarkClassDesc::Create(BOOL) { return static_cast<UtilityObj*>(&theUtility()); }

// The returned text lives in loadPellmarkString's shared buffer, so the next string load
// overwrites it.
const MCHAR* PellmarkClassDesc::ClassName() { return loadPellmarkString(IDS_UTILITY_CLASS_NAME); }

const MCHAR* PellmarkClassDesc::Category() { return loadPellmarkString(IDS_CATEGORY); }

HINSTANCE PellmarkClassDesc::HInstance() { return pluginInstance; }

PellmarkClassDesc* getPellmarkClassDesc() {
    static PellmarkClassDesc desc;
    return &desc;
}
