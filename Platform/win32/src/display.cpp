#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "win32/display.h"
#include "win32/errors.h"
#include "win32/testing/dialogs.h"

// The one device context there is: the screen's.
struct HDC__ {};

namespace {

std::atomic<int> screen_width{1920};
std::atomic<int> screen_height{1080};
std::atomic<int> screen_dpi{96};
std::atomic<bool> screen_available{true};

HDC__ screen_dc;

LOGFONTW message_font() {
    LOGFONTW font{};
    font.lfHeight = -12;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    const char16_t face[] = u"Segoe UI";
    std::memcpy(font.lfFaceName, face, sizeof face);
    return font;
}

}  // namespace

extern "C" int GetSystemMetrics(int index) {
    if (!screen_available)
        return 0;
    switch (index) {
    case SM_CXSCREEN:
        return screen_width;
    case SM_CYSCREEN:
        return screen_height;
    default:
        return 0;
    }
}

extern "C" BOOL SystemParametersInfoW(UINT action, UINT size, void* data, UINT) {
    auto* metrics = static_cast<NONCLIENTMETRICSW*>(data);
    if (action != SPI_GETNONCLIENTMETRICS || !metrics || size != sizeof(NONCLIENTMETRICSW) ||
        metrics->cbSize != sizeof(NONCLIENTMETRICSW) || !screen_available) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *metrics = NONCLIENTMETRICSW{};
    metrics->cbSize = sizeof(NONCLIENTMETRICSW);
    metrics->iBorderWidth = 1;
    metrics->iScrollWidth = 17;
    metrics->iScrollHeight = 17;
    metrics->iCaptionWidth = 22;
    metrics->iCaptionHeight = 22;
    metrics->iSmCaptionWidth = 22;
    metrics->iSmCaptionHeight = 22;
    metrics->iMenuWidth = 19;
    metrics->iMenuHeight = 19;
    metrics->lfCaptionFont = message_font();
    metrics->lfSmCaptionFont = message_font();
    metrics->lfMenuFont = message_font();
    metrics->lfStatusFont = message_font();
    metrics->lfMessageFont = message_font();
    return TRUE;
}

extern "C" HDC GetDC(HWND hwnd) {
    if (hwnd != nullptr || !screen_available)
        return nullptr;
    return &screen_dc;
}

extern "C" int ReleaseDC(HWND, HDC dc) {
    return dc == &screen_dc ? 1 : 0;
}

extern "C" int GetDeviceCaps(HDC dc, int index) {
    if (dc != &screen_dc)
        return 0;
    return index == LOGPIXELSX || index == LOGPIXELSY ? screen_dpi.load() : 0;
}

extern "C" int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    long long product = static_cast<long long>(a) * b;
    long long half = std::llabs(static_cast<long long>(c)) / 2;
    bool negative = (product < 0) != (c < 0);
    long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    long long result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(result);
}

namespace win32stub::testing {

void set_screen(int width, int height, int dpi) {
    screen_width = width;
    screen_height = height;
    screen_dpi = dpi;
}

void set_screen_available(bool available) {
    screen_available = available;
}

void reset_display() {
    set_screen(1920, 1080, 96);
    set_screen_available(true);
}

}  // namespace win32stub::testing
