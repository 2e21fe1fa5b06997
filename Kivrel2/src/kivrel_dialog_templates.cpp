/*
 * Builds the two dialog templates in memory and registers them as module resources, so the dialog
 * code finds them by IDD_KIVREL_TRACK and IDD_KIVREL_MOTION. withControls adds the same font and
 * controls to both, so the two windows differ only in their frame: a captioned, centred modal
 * popup for the track view and a plain child page for the motion panel.
 */
#include "kivrel_dialog_templates.h"

#include "win32/dialog_template_builder.h"
#include "win32/resources.h"

namespace {

// The controls both layouts share, in dialog units.
win32stub::DialogTemplateBuilder withControls(win32stub::DialogTemplateBuilder dialog) {
    using win32stub::DialogTemplateBuilder;
    // Positions are x, y, width, height: the list spans y 7 to 86, two button rows sit below it,
    // and the argument and name rows end at y 139 and 151, inside both heights. LBS_NOTIFY makes
    // the list send the LBN_SELCHANGE and LBN_DBLCLK codes the dialog answers; the labels take id
    // -1, as no code addresses them.
    dialog.font(8, u"MS Sans Serif")
        .control(IDC_KIVREL_LIST, DIALOG_CLASS_LISTBOX, u"", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 7,
                 94, 79)
        .control(IDC_KIVREL_SET_ACTIVE, DIALOG_CLASS_BUTTON, u"Set Active", BS_PUSHBUTTON | WS_TABSTOP, 7, 89, 46, 14)
        .control(IDC_KIVREL_CLEAR_ACTIVE, DIALOG_CLASS_BUTTON, u"Clear Active", BS_PUSHBUTTON | WS_TABSTOP, 55, 89,
                 46, 14)
        .control(IDC_KIVREL_ADD, DIALOG_CLASS_BUTTON, u"Add", BS_PUSHBUTTON | WS_TABSTOP, 7, 107, 29, 14)
        .control(IDC_KIVREL_DELETE, DIALOG_CLASS_BUTTON, u"Del", BS_PUSHBUTTON | WS_TABSTOP, 39, 107, 29, 14)
        .control(IDC_KIVREL_CLEAR, DIALOG_CLASS_BUTTON, u"Clear", BS_PUSHBUTTON | WS_TABSTOP, 71, 107, 29, 14)
        .control(DWORD(-1), DIALOG_CLASS_STATIC, u"Argument", 0, 25, 130, 31, 8)
        .control(IDC_KIVREL_ARGUMENT_EDIT, u"CustEdit", u"", WS_TABSTOP, 58, 129, 35, 10)
        .control(IDC_KIVREL_ARGUMENT_SPIN, u"SpinnerControl", u"", 0, 94, 129, 7, 10)
        .control(DWORD(-1), DIALOG_CLASS_STATIC, u"Name", 0, 7, 141, 20, 8)
        .control(IDC_KIVREL_NAME_EDIT, u"CustEdit", u"", WS_TABSTOP, 30, 141, 71, 10);
    return dialog;
}

}  // namespace

void registerKivrelDialogTemplates(HINSTANCE instance) {
    using win32stub::DialogTemplateBuilder;
    // bytes() gives the finished template that is stored under the dialog id.
    win32stub::register_dialog_resource(
        instance, IDD_KIVREL_TRACK,
        withControls(DialogTemplateBuilder(u"Kivrel Controller",
                                           DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0,
                                           108, 158))
            .bytes());
    // WS_CHILD without caption or frame; this page is 7 units taller than the track dialog.
    win32stub::register_dialog_resource(
        instance, IDD_KIVREL_MOTION,
        withControls(DialogTemplateBuilder(u"", WS_CHILD, 0, 0, 108, 165)).bytes());
}
