// The screen as the system measures it: fixed metrics (1920x1080 pixels, 96 dpi, message font "Segoe UI"
// height -12) that tests may change or make unavailable (win32/testing/dialogs.h).
#pragma once

#include "win32/types.h"

struct HDC__;
using HDC = HDC__*;

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[32];
};

struct NONCLIENTMETRICSW {
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTW lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTW lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTW lfMenuFont;
    LOGFONTW lfStatusFont;
    LOGFONTW lfMessageFont;
    int iPaddedBorderWidth;
};
static_assert(sizeof(NONCLIENTMETRICSW) == 504);

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr BYTE DEFAULT_CHARSET = 1;

extern "C" {
// 0 when the metric is unknown or the screen is unavailable.
WIN32STUB_API int GetSystemMetrics(int index);
// Only SPI_GETNONCLIENTMETRICS, with cbSize and size both 504.
WIN32STUB_API BOOL SystemParametersInfoW(UINT action, UINT size, void* data, UINT winIni);
// Only the screen's context (null window); null when the screen is unavailable.
WIN32STUB_API HDC GetDC(HWND hwnd);
WIN32STUB_API int ReleaseDC(HWND hwnd, HDC dc);
WIN32STUB_API int GetDeviceCaps(HDC dc, int index);
// a * b / c rounded half away from zero; -1 when c is 0 or the result does not fit.
WIN32STUB_API int MulDiv(int a, int b, int c);
}
