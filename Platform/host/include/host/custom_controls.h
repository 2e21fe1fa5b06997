// The host's custom controls in dialog templates: the custom edit ("CustEdit") and the spinner
// ("SpinnerControl"). Get... hands out an interface over a control window (null for a window that is no such
// control); the caller gives it back with Release.... An interface whose window is gone does nothing and
// answers empty text and 0. Host user-interface thread only.
//
// A spinner holds an integer between its limits and shows it in the edit linked to it. The dialog hears of a
// change by the user as CC_SPINNER_CHANGE (wParam MAKEWPARAM(spinner id, dragging), lParam the
// ISpinnerControl*), of Enter in a custom edit as WM_CUSTEDIT_ENTER (wParam edit id, lParam the edit window).
#pragma once

#include "host/types.h"
#include "win32/window.h"

inline constexpr const MCHAR* CUSTEDITWINDOWCLASS = u"CustEdit";
inline constexpr const MCHAR* SPINNERWINDOWCLASS = u"SpinnerControl";

inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT CC_SPINNER_CHANGE = WM_USER + 600;
inline constexpr UINT WM_CUSTEDIT_ENTER = WM_USER + 685;

enum EditSpinnerType { EDITTYPE_INT = 1 };

class HOSTSTUB_API ICustEdit {
public:
    explicit ICustEdit(HWND window) : window_(window) {}
    virtual ~ICustEdit() = default;

    // At most bufferSize - 1 units, terminated.
    virtual void GetText(MCHAR* buffer, int bufferSize);
    virtual void GetText(MSTR& text);
    virtual int GetTextLength();
    virtual void SetText(const MCHAR* text);
    HWND GetHwnd() const { return window_; }

private:
    HWND window_;
};

class HOSTSTUB_API ISpinnerControl {
public:
    explicit ISpinnerControl(HWND window) : window_(window) {}
    virtual ~ISpinnerControl() = default;

    virtual int GetIVal();
    // Clamps to the limits; shows the value in the linked edit; with `notify`, the dialog hears CC_SPINNER_CHANGE.
    virtual void SetValue(int value, int notify);
    // With `limitCurrent`, the value is clamped to the new limits at once.
    virtual void SetLimits(int minimum, int maximum, int limitCurrent = TRUE);
    virtual void LinkToEdit(HWND edit, EditSpinnerType type);
    HWND GetHwnd() const { return window_; }

private:
    HWND window_;
};

HOSTSTUB_API ICustEdit* GetICustEdit(HWND window);
HOSTSTUB_API void ReleaseICustEdit(ICustEdit* edit);
HOSTSTUB_API ISpinnerControl* GetISpinner(HWND window);
HOSTSTUB_API void ReleaseISpinner(ISpinnerControl* spinner);
// The spinner `spinnerId` of the dialog linked to its edit `editId`, with those limits and that value (no
// notification); null when the dialog has no such spinner.
HOSTSTUB_API ISpinnerControl* SetupIntSpinner(HWND dialog, int spinnerId, int editId, int minimum, int maximum,
                                              int value);
