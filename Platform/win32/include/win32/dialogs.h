// Modal dialogs from extended templates, run headless (see win32/testing/dialogs.h for the script).
// DialogBoxIndirectParamW creates the controls, sends WM_SETFONT (with DS_SETFONT) and WM_INITDIALOG, plays the
// next scripted list of events, sends WM_DESTROY and WM_NCDESTROY and returns the value given to EndDialog; -1
// when the template is not an extended dialog template or the owner is no live window.
// DialogBoxParamW takes the template from the module's registered resources (win32/resources.h).
// Dialog units are fixed: one unit is two pixels in each direction.
#pragma once

#include "win32/resources.h"
#include "win32/types.h"
#include "win32/window.h"

struct DLGTEMPLATE;  // opaque: dialogs here are extended templates (version 1, signature 0xFFFF)
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles.
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_SETFOREGROUND = 0x0200;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CENTERMOUSE = 0x1000;

// Control styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_TYPEMASK = 0x000F;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD SS_CENTER = 0x0001;

// Class atoms of the predefined controls in a template.
inline constexpr WORD DIALOG_CLASS_BUTTON = 0x0080;
inline constexpr WORD DIALOG_CLASS_EDIT = 0x0081;
inline constexpr WORD DIALOG_CLASS_STATIC = 0x0082;
inline constexpr WORD DIALOG_CLASS_LISTBOX = 0x0083;
inline constexpr WORD DIALOG_CLASS_COMBOBOX = 0x0085;

// Command ids.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDHELP = 9;

extern "C" {
WIN32STUB_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                              DLGPROC procedure, LPARAM initParam);
// -1 with ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND when the module has no such template.
WIN32STUB_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC procedure,
                                      LPARAM initParam);
// A modeless dialog (a panel's page) from the module's template: created, initialised as a modal one is, and
// open until DestroyWindow; null with the error set when the template or the parent is missing.
WIN32STUB_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure,
                                      LPARAM initParam);
// Destroys a modeless dialog (WM_DESTROY, WM_NCDESTROY) and records its run; FALSE for any other window.
WIN32STUB_API BOOL DestroyWindow(HWND hwnd);
// The innermost modal dialog this thread is running, or null.
WIN32STUB_API HWND GetActiveWindow();
// Ends the dialog once the current message has been handled; the first call's result counts.
WIN32STUB_API BOOL EndDialog(HWND dialog, INT_PTR result);
WIN32STUB_API BOOL MapDialogRect(HWND dialog, LPRECT rect);
// Recorded for tests; makes no sound.
WIN32STUB_API BOOL MessageBeep(UINT type);
}
