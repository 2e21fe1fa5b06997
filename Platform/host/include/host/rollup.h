// Rollup pages: modeless dialogs from a module's registered template (win32/resources.h) that a plug-in adds to
// a host panel and that stay open until it deletes them. Adding sends WM_INITDIALOG with `param` before it
// returns; a page is as wide as its template unless a test set the panels' width (host/testing/panels.h).
// Deleting sends WM_DESTROY and WM_NCDESTROY. A missing template gives a null page. Host user-interface thread.
#pragma once

#include "host/types.h"
#include "win32/dialogs.h"

inline constexpr int ROLLUP_CAT_STANDARD = 4000;

class ReferenceTarget;

// The material editor as a material's parameter dialog sees it.
class HOSTSTUB_API IMtlParams {
public:
    virtual ~IMtlParams() = default;
    virtual HWND AddRollupPage(HINSTANCE instance, const MCHAR* dialogTemplate, DLGPROC procedure,
                               const MCHAR* title, LPARAM param = 0, DWORD flags = 0,
                               int category = ROLLUP_CAT_STANDARD);
    virtual void DeleteRollupPage(HWND page);
};

// A parameter dialog in the material editor (CustAttrib::CreateParamDlg); the host deletes it with DeleteThis.
class HOSTSTUB_API ParamDlg {
public:
    virtual ~ParamDlg() = default;
    virtual Class_ID ClassID() = 0;
    virtual void SetThing(ReferenceTarget* thing) = 0;
    virtual ReferenceTarget* GetThing() = 0;
    virtual void SetTime(TimeValue t) = 0;
    virtual void ReloadDialog() = 0;
    virtual void DeleteThis() = 0;
    virtual void ActivateDlg(BOOL on) = 0;
};
