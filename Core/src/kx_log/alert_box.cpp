/*
 * Shows a log alert in a system-modal, topmost Abort/Retry/Ignore box, converting the UTF-8 text
 * and caption to wide text first.
 */
#include "kx_log/config.h"
#include "win32/message_box.h"
#include "win32/text.h"

namespace {

// Holds up to 65535 units including the NUL; widen cuts longer text.
WCHAR wide_text[65535];

void widen(const char* text, WCHAR* out, int room) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, out, room);
    if (n == 0) {
        // Too long for the buffer: show what fits.
        n = MultiByteToWideChar(CP_UTF8, 0, text, room - 1, out, room - 1);
        out[n > 0 ? n : 0] = 0;
    }
}

}  // namespace

int kx_log_alert_box(const char* text, const char* level_name) {
    WCHAR caption[8];
    widen(text, wide_text, static_cast<int>(std::size(wide_text)));
    // The caption has room for seven units plus the NUL.
    widen(level_name, caption, static_cast<int>(std::size(caption)));
    int answer = MessageBoxW(nullptr, wide_text, caption,
                             MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON2 | MB_SYSTEMMODAL | MB_TOPMOST |
                                 MB_SETFOREGROUND);
    // Only Ignore gives 1, which turns further alerts off; Abort and Retry both give 0.
    return answer == IDIGNORE ? 1 : 0;
}
