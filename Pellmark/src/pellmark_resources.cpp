/*
 * Builds the plug-in's string table and its two dialog templates in memory, and registers them
 * with win32stub under the module handle when the module attaches. forgetPellmarkResources drops
 * everything registered for that handle when it detaches. loadPellmarkString reads strings back
 * through LoadStringW, so callers treat them as ordinary module resources.
 */
#include "pellmark_resources.h"

#include <iterator>

#include "host/custom_controls.h"
#include "plugin_instance.h"
#include "resource_ids.h"
#include "win32/dialog_template_builder.h"
#include "win32/resources.h"

namespace {

// Each row pairs an id with its UTF-16 text. loadPellmarkString can return a StringId only when it
// has a row here.
const win32stub::StringResource strings[] = {
    {IDS_LIB_DESCRIPTION, u"Pellmark"},
    {IDS_CATEGORY, u"Brindlemark Plugins"},
    {IDS_UTILITY_CLASS_NAME, u"KXModelTool"},
    {IDS_ATTRIB_CLASS_NAME, u"MaterialAttrib"},
    {IDS_ATTRIB_ROLLOUT_TITLE, u"Material Attributes"},
    {11, u"Opacity"},
    {12, u"None"},
    {13, u"Blending"},
    {14, u"Alpha test"},
};

// Both templates are visible child windows with no caption style, so the empty title passed below
// is never shown.
constexpr DWORD pageStyle = WS_CHILD | WS_VISIBLE;

// The utility panel is 120 by 44 dialog units. Each button is 51 wide, and x = 35 places it near
// the middle, since (120 - 51) / 2 = 34.5. These ids are the two that MaterialPanel::handleMessage
// switches on.
std::vector<std::uint8_t> utilityPanel() {
    return win32stub::DialogTemplateBuilder(u"", pageStyle, 0, 0, 120, 44)
        .font(8, u"MS Shell Dlg")
        .control(IDC_MAKE_COOL, DIALOG_CLASS_BUTTON, u"Make Cool", BS_PUSHBUTTON | WS_TABSTOP, 35, 7, 51, 13)
        .control(IDC_NO_GOOD, DIALOG_CLASS_BUTTON, u"No Good", BS_PUSHBUTTON | WS_TABSTOP, 35, 24, 51, 13)
        .bytes();
}

std::vector<std::uint8_t> materialRollout() {
    // Auto check boxes toggle themselves on a click, so no handler has to set their checked state.
    const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
    // CBS_DROPDOWNLIST allows only a choice from the list. The height given to each combo box
    // below is that of its open list: IDC_MATERIAL drops 108 units while the closed box stays one
    // line high.
    const DWORD combo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    // The 247 by 275 rollout stacks the Material group (y 6 to 194) above the Misc group (y 194 to
    // 247), with the last button at y 256 to 270 below both. IDC_USER_UNIFORMS uses the host's
    // custom edit class rather than a plain edit control.
    return win32stub::DialogTemplateBuilder(u"", pageStyle, 0, 0, 247, 275)
        .font(8, u"MS Shell Dlg")
        .control(IDC_MATERIAL_GROUP, DIALOG_CLASS_BUTTON, u"Material", BS_GROUPBOX, 6, 6, 234, 188)
        .control(IDC_MATERIAL_LABEL, DIALOG_CLASS_STATIC, u"Material:", 0, 11, 15, 30, 8)
        .control(IDC_MATERIAL, DIALOG_CLASS_COMBOBOX, u"", combo, 44, 14, 191, 108)
        .control(IDC_DEFAULT_UNIFORMS_LABEL, DIALOG_CLASS_STATIC, u"Default uniforms:", 0, 11, 26, 58, 8)
        .control(IDC_DEFAULT_UNIFORMS, DIALOG_CLASS_EDIT, u"",
                 ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_BORDER, 10, 37, 225, 61)
        .control(IDC_SHOW_TEXTURE_UNIFORMS, DIALOG_CLASS_BUTTON, u"Show texture uniforms",
                 BS_PUSHBUTTON | WS_TABSTOP, 13, 101, 220, 14)
        .control(IDC_UNIFORMS_LABEL, DIALOG_CLASS_STATIC, u"Uniforms:", 0, 12, 117, 33, 8)
        .control(IDC_USER_UNIFORMS, CUSTEDITWINDOWCLASS, u"", WS_TABSTOP, 11, 127, 225, 61)
        .control(IDC_MISC_GROUP, DIALOG_CLASS_BUTTON, u"Misc", BS_GROUPBOX, 6, 194, 234, 53)
        .control(IDC_OPACITY_LABEL, DIALOG_CLASS_STATIC, u"Opacity: ", 0, 10, 204, 30, 8)
        .control(IDC_OPACITY, DIALOG_CLASS_COMBOBOX, u"", combo, 42, 202, 73, 44)
        .control(IDC_SHADOW_CASTER_ONLY, DIALOG_CLASS_BUTTON, u"Shadow caster only", check, 120, 203, 79, 10)
        .control(IDC_Z_BIAS, DIALOG_CLASS_BUTTON, u"Z-Bias", check, 10, 219, 39, 10)
        .control(IDC_SHADOW_CASTER, DIALOG_CLASS_BUTTON, u"Shadow caster", check, 120, 219, 63, 10)
        .control(IDC_DECAL_LABEL, DIALOG_CLASS_STATIC, u"Decal: ", 0, 12, 233, 23, 8)
        .control(IDC_DECAL, DIALOG_CLASS_COMBOBOX, u"", combo, 41, 230, 73, 44)
        .control(IDC_SET_TO_MATERIALS, DIALOG_CLASS_BUTTON, u"Set this to materials ...", BS_PUSHBUTTON | WS_TABSTOP,
                 6, 256, 234, 14)
        .bytes();
}

MCHAR loadedText[512];

}  // namespace

// Strings are registered first, then the utility panel and the rollout under their DialogId
// values. Each template's bytes are built fresh on every call.
void registerPellmarkResources(HINSTANCE module) {
    win32stub::register_string_resources(module, strings);
    win32stub::register_dialog_resource(module, IDD_UTILITY_PANEL, utilityPanel());
    win32stub::register_dialog_resource(module, IDD_MATERIAL_ROLLOUT, materialRollout());
}

void forgetPellmarkResources(HINSTANCE module) { win32stub::forget_module_resources(module); }

const MCHAR* loadPellmarkString(UINT id) {
    // The count is in UTF-16 units, std::size(loadedText) = 512, so LoadStringW cuts longer text
    // to 511 units plus the terminator. It reads from the global pluginInstance, which DllMain
    // sets before it registers these resources.
    if (!pluginInstance || LoadStringW(pluginInstance, id, loadedText, int(std::size(loadedText))) == 0)
        return nullptr;
    return loadedText;
}
