/*
 * Runs the attribute's rollout page. dialogProc routes window messages to the MaterialDlg whose
 * pointer is kept in the page's user data; init fills the lists, refresh copies the description
 * into the controls, and store copies them back. The page goes away through removePage or through
 * its own WM_DESTROY, and both paths end in forgetPage. The material combo is rebuilt from the
 * library and read back by row index, so its rows follow getMaterialsList order.
 */
#include "material_dlg.h"

#include <cmath>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "host/custom_controls.h"
#include "host/interface.h"
#include "host/track_view.h"
#include "kx/utf8.h"
#include "material_attrib_ops.h"
#include "materials_list.h"
#include "pellmark_resources.h"
#include "plugin_instance.h"
#include "resource_ids.h"
#include "rollout_lists.h"
#include "texture_uniforms_report.h"

namespace {

// The rollout's layout is drawn for a page 432 pixels wide; these controls stretch with the page.
constexpr double designWidth = 432.0;
constexpr int stretchedControls[] = {IDC_MATERIAL_GROUP, IDC_MATERIAL,   IDC_DEFAULT_UNIFORMS, IDC_USER_UNIFORMS,
                                     IDC_SHOW_TEXTURE_UNIFORMS, IDC_MISC_GROUP, IDC_SET_TO_MATERIALS};

// Returns CB_ERR, which is -1, when no row is selected; callers test for negative rows.
int selectedRow(HWND dialog, int id) { return int(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0)); }

void selectRow(HWND dialog, int id, int row) { SendDlgItemMessageW(dialog, id, CB_SETCURSEL, WPARAM(row), 0); }

void addRow(HWND dialog, int id, const MCHAR* text) {
    SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// Accepts materials only.
class MtlFilter : public TrackViewFilter {
public:
    // Used by setToMaterials so that the pick dialog lists only materials.
    BOOL proc(Animatable* anim, Animatable*, int) override { return anim && anim->SuperClassID() == MATERIAL_CLASS_ID; }
};

}  // namespace

MaterialDlg::~MaterialDlg() { removePage(); }

void MaterialDlg::show(HWND materialEditor, IMtlParams* params) {
    // Drops any page still up first, so one MaterialDlg never owns two pages.
    removePage();
    editor_ = materialEditor;
    params_ = params;
    // The pointer argument is this, which dialogProc receives as the lParam of WM_INITDIALOG.
    params_->AddRollupPage(pluginInstance, MAKEINTRESOURCEW(IDD_MATERIAL_ROLLOUT), dialogProc,
                           loadPellmarkString(IDS_ATTRIB_ROLLOUT_TITLE), reinterpret_cast<LPARAM>(this), 0,
                           ROLLUP_CAT_STANDARD);
    // rollout_ is set only after init has run for the new page; without it there is nothing to
    // resize.
    if (rollout_)
        fitWidth();
}

void MaterialDlg::removePage() {
    if (!rollout_)
        return;
    const HWND page = rollout_;
    // Cleared before the deletion, so the WM_DESTROY that the deletion sends finds no MaterialDlg
    // and forgetPage does not run a second time.
    SetWindowLongPtrW(page, GWLP_USERDATA, 0);
    forgetPage();
    params_->DeleteRollupPage(page);
}

void MaterialDlg::forgetPage() {
    if (userUniforms_) {
        ReleaseICustEdit(userUniforms_);
        userUniforms_ = nullptr;
    }
    rollout_ = nullptr;
}

INT_PTR MaterialDlg::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dlg = reinterpret_cast<MaterialDlg*>(lParam);
        // Stores the pointer for every later message; messages that arrive before WM_INITDIALOG,
        // or after removePage cleared it, find null and return FALSE.
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        dlg->init(window);
        return TRUE;
    }
    auto* dlg = reinterpret_cast<MaterialDlg*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return dlg ? dlg->handle(message, wParam, lParam) : FALSE;
}

INT_PTR MaterialDlg::handle(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_DESTROY:
        forgetPage();  // the host took the page down
        return FALSE;
    case WM_CUSTEDIT_ENTER:
        if (LOWORD(wParam) == IDC_USER_UNIFORMS)
            store();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_MATERIAL:
            if (HIWORD(wParam) == CBN_SELCHANGE)
                chooseMaterial();
            return TRUE;
        case IDC_OPACITY:
        case IDC_DECAL:
            if (HIWORD(wParam) == CBN_SELCHANGE)
                store();
            return TRUE;
        case IDC_Z_BIAS:
        case IDC_SHADOW_CASTER:
        case IDC_SHADOW_CASTER_ONLY:
            if (HIWORD(wParam) == BN_CLICKED)
                store();
            return TRUE;
        case IDC_SHOW_TEXTURE_UNIFORMS:
            if (HIWORD(wParam) == BN_CLICKED)
                showTextureUniforms(rollout_, attrib_);
            return TRUE;
        case IDC_SET_TO_MATERIALS:
            if (HIWORD(wParam) == BN_CLICKED)
                setToMaterials();
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

void MaterialDlg::init(HWND window) {
    rollout_ = window;
    materialCombo_ = GetDlgItem(window, IDC_MATERIAL);
    userUniforms_ = GetICustEdit(GetDlgItem(window, IDC_USER_UNIFORMS));
    // Fills the lists before refresh selects rows in them; the rows follow the order of
    // opacityRows and decalRows, which store maps back by index.
    for (const OpacityRow& row : opacityRows)
        addRow(window, IDC_OPACITY, row.text);
    for (const MCHAR* text : decalRows)
        addRow(window, IDC_DECAL, text);
    selectRow(window, IDC_OPACITY, 0);
    selectRow(window, IDC_DECAL, 0);
    refresh();
}

void MaterialDlg::fitWidth() {
    RECT client{};
    GetClientRect(rollout_, &client);
    // E.g. a page 540 pixels wide gives 1.25: a 200-pixel control becomes 250 wide, and the
    // material combo 237 (200 × 1.25 × 0.95, truncated); heights, left and top edges stay.
    const double scale = (client.right - client.left) / designWidth;
    // Within 1e-5 of 1 the page already has the design width, so nothing moves.
    if (std::abs(scale - 1.0) <= 1e-5)
        return;
    for (int id : stretchedControls) {
        const HWND control = GetDlgItem(rollout_, id);
        RECT rect{};
        GetWindowRect(control, &rect);
        // Converts both corners of the control's screen rectangle into the page's client
        // coordinates, which MoveWindow expects.
        MapWindowPoints(nullptr, rollout_, reinterpret_cast<LPPOINT>(&rect), 2);
        const double widthScale = id == IDC_MATERIAL ? scale * 0.95 : scale;
        MoveWindow(control, rect.left, rect.top, int((rect.right - rect.left) * widthScale), rect.bottom - rect.top,
                   TRUE);
    }
}

void MaterialDlg::refresh() {
    if (!rollout_)
        return;
    const IMaterialDesc& desc = *attrib_->getEditableDesc();
    if (userUniforms_)
        userUniforms_->SetText(utf8_to_wide(desc.getUserUniforms()).c_str());
    SetDlgItemTextW(rollout_, IDC_DEFAULT_UNIFORMS, utf8_to_wide(desc.getDefaultUniforms()).c_str());
    // A mode that has no row leaves the previous opacity selection in place.
    if (const std::optional<int> row = opacityRowOfMode(desc.getOpacityMode()))
        selectRow(rollout_, IDC_OPACITY, *row);
    CheckDlgButton(rollout_, IDC_Z_BIAS, desc.getDepthBias() ? BST_CHECKED : BST_UNCHECKED);
    selectRow(rollout_, IDC_DECAL, desc.getDecal());
    CheckDlgButton(rollout_, IDC_SHADOW_CASTER, desc.getShadowCaster() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(rollout_, IDC_SHADOW_CASTER_ONLY, desc.getOnlyShadowCaster() ? BST_CHECKED : BST_UNCHECKED);

    // Rebuilt on each refresh, so the rows follow the library after a reload.
    SendMessageW(materialCombo_, CB_RESETCONTENT, 0, 0);
    int selected = -1;
    const std::vector<MaterialDesc>& library = getMaterialsList();
    for (std::size_t i = 0; i < library.size(); ++i) {
        addRow(rollout_, IDC_MATERIAL, utf8_to_wide(library[i].name.c_str()).c_str());
        // The first row with the description's name is selected; a name absent from the library
        // leaves selected at -1, which clears the combo's selection.
        if (selected < 0 && library[i].name == desc.getName())
            selected = int(i);
    }
    SendMessageW(materialCombo_, CB_SETCURSEL, WPARAM(selected), 0);
}

const std::string* MaterialDlg::selectedMaterial() const {
    const int row = int(SendMessageW(materialCombo_, CB_GETCURSEL, 0, 0));
    if (row < 0)
        return nullptr;
    const std::vector<MaterialDesc>& library = getMaterialsList();
    if (std::size_t(row) >= library.size())
        throw std::out_of_range("invalid vector subscript");
    // Points into the library's storage, so it stays valid only until the list is cleared or
    // reloaded.
    return &library[std::size_t(row)].name;
}

void MaterialDlg::store() {
    const std::string* name = selectedMaterial();
    // With no material row selected, none of the controls are stored.
    if (!name)
        return;
    IMaterialDesc& desc = *attrib_->getEditableDesc();
    // A different library row replaces the library fields first, so the controls read below then
    // overwrite that material's own opacity, depth bias, decal and shadow values.
    if (*name != desc.getName())
        setMaterialByName(attrib_, *name);
    // At its full length: a longer text set by a script must not be cut by a store from the rollout.
    if (userUniforms_) {
        MSTR text;
        userUniforms_->GetText(text);
        desc.setUserUniforms(wide_to_utf8(text.c_str()).c_str());
    }
    const int opacityRow = selectedRow(rollout_, IDC_OPACITY);
    if (opacityRow >= 0 && opacityRow < int(std::size(opacityRows)))
        desc.setOpacityMode(opacityRows[opacityRow].mode);
    desc.setDepthBias(IsDlgButtonChecked(rollout_, IDC_Z_BIAS) == BST_CHECKED);
    const int decalRow = selectedRow(rollout_, IDC_DECAL);
    if (decalRow >= 0)
        desc.setDecal(std::uint8_t(decalRow));
    desc.setShadowCaster(IsDlgButtonChecked(rollout_, IDC_SHADOW_CASTER) == BST_CHECKED);
    desc.setOnlyShadowCaster(IsDlgButtonChecked(rollout_, IDC_SHADOW_CASTER_ONLY) == BST_CHECKED);
}

void MaterialDlg::chooseMaterial() {
    const std::string* name = selectedMaterial();
    // Reselecting the current material does nothing, so the user uniforms are kept.
    if (!name || *name == attrib_->getEditableDesc()->getName())
        return;
    const std::string chosen = *name;  // the refresh below may reload the list
    setMaterialByName(attrib_, chosen);
    attrib_->getEditableDesc()->setUserUniforms("");
    refresh();
}

void MaterialDlg::setToMaterials() {
    std::vector<TrackViewPick> picked;
    MtlFilter filter;
    if (!GetCOREInterface()->TrackViewPickMultiDlg(GetCOREInterface()->GetMAXHWnd(), &picked, &filter))
        return;
    for (const TrackViewPick& pick : picked)
        copyMaterialSetting(*attrib_, pick.anim);
}
