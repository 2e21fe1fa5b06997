// kx::WinHandle: owns one Win32 handle (an event or a file); "none" is INVALID_HANDLE_VALUE.
#pragma once

#include <utility>

#include "win32/sync.h"

namespace kx {

class WinHandle {
public:
    WinHandle() = default;
    explicit WinHandle(HANDLE handle) : handle_(handle) {}
    ~WinHandle() { close(); }
    WinHandle(WinHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    WinHandle& operator=(WinHandle&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    WinHandle(const WinHandle&) = delete;
    WinHandle& operator=(const WinHandle&) = delete;

    // A manual-reset, unnamed event; none when the event cannot be made.
    static WinHandle make_event(bool signalled);

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    void close();
    // Waits without a time limit.
    void wait() const;

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace kx
