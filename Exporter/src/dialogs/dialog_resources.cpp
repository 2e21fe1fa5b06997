/*
 * Builds the in-memory templates for the report and About dialogs and registers them under the
 * module handle, so dialog boxes made from this module find them by template id. The report
 * template is shared by the errors and statistics dialogs. forgetDialogResources drops everything
 * registered for the module, not just these two templates.
 */
#include "dialogs/dialog_resources.h"

#include "dialogs/dialog_ids.h"
#include "win32/dialog_template_builder.h"
#include "win32/dialogs.h"
#include "win32/resources.h"

namespace {

// Styles the stand-in's headers do not name.
constexpr DWORD kCentreOnMouse = 0x1000;         // DS_CENTERMOUSE
constexpr DWORD kAutoHorizontalScroll = 0x0080;  // ES_AUTOHSCROLL
constexpr DWORD kGroupBox = 0x0007;              // BS_GROUPBOX

constexpr DWORD kPopupDialog = WS_POPUP | DS_MODALFRAME | WS_CAPTION | WS_SYSMENU;

// A large read-only multiline edit with both scroll bars above a centred OK button; the dialogs
// fill the edit through kReportTextId.
std::vector<std::uint8_t> reportTemplate() {
    return win32stub::DialogTemplateBuilder(u"Errors", kPopupDialog | kCentreOnMouse, 0, 0, 441, 310)
        .font(8, u"MS Shell Dlg")
        .control(IDOK, DIALOG_CLASS_BUTTON, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 194, 289, 50, 14)
        .control(kReportTextId, DIALOG_CLASS_EDIT, u"",
                 ES_MULTILINE | ES_AUTOVSCROLL | kAutoHorizontalScroll | ES_READONLY | WS_VSCROLL | WS_HSCROLL |
                     WS_BORDER | WS_TABSTOP,
                 7, 7, 427, 276)
        .bytes();
}

std::vector<std::uint8_t> aboutTemplate() {
    return win32stub::DialogTemplateBuilder(u"Dialog", kPopupDialog, 0, 0, 245, 80)
        .font(8, u"MS Sans Serif")
        .control(0xFFFF, DIALOG_CLASS_BUTTON, u"", kGroupBox, 7, 7, 231, 46)
        .control(kAboutVersionTextId, DIALOG_CLASS_STATIC, u"Torvane version 0.0.1", SS_CENTER, 14, 16, 217, 8)
        .control(0xFFFF, DIALOG_CLASS_STATIC, u"UVK model exporter", SS_CENTER, 14, 27, 217, 8)
        .control(0xFFFF, DIALOG_CLASS_STATIC, u"Copyright Brindlemark", SS_CENTER, 14, 38, 217, 8)
        .control(IDOK, DIALOG_CLASS_BUTTON, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 94, 58, 50, 14)
        .bytes();
}

}  // namespace

void registerDialogResources(HINSTANCE module) {
    win32stub::register_dialog_resource(module, kReportDialogTemplate, reportTemplate());
    win32stub::register_dialog_resource(module, kAboutDialogTemplate, aboutTemplate());
}

void forgetDialogResources(HINSTANCE module) { win32stub::forget_module_resources(module); }
