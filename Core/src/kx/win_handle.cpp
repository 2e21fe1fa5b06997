/*
 * Creates, closes and waits on the handle a WinHandle owns. close always leaves "none" behind, so
 * the destructor and move assignment can call it again.
 */
#include "kx/win_handle.h"

namespace kx {

WinHandle WinHandle::make_event(bool signalled) {
    HANDLE event = CreateEventW(nullptr, TRUE, signalled ? TRUE : FALSE, nullptr);
    // A failed CreateEventW gives null, which is stored as none.
    return WinHandle(event ? event : INVALID_HANDLE_VALUE);
}

void WinHandle::close() {
    if (valid())
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

void WinHandle::wait() const {
    WaitForSingleObject(handle_, INFINITE);
}

}  // namespace kx
