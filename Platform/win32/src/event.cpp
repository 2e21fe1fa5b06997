#include <chrono>
#include <condition_variable>
#include <mutex>

#include "kernel_object.h"
#include "win32/errors.h"
#include "win32/sync.h"

namespace {

class Event final : public win32stub::KernelObject {
public:
    Event(bool manualReset, bool signalled) : manual_reset_(manualReset), signalled_(signalled) {}

    // Notifies under the lock: a waiter woken by the flag may close the handle as soon as it gets the lock, as
    // it may on Windows, so nothing of the event is touched after the lock is left.
    void set() {
        std::lock_guard lock(mutex_);
        signalled_ = true;
        if (manual_reset_)
            changed_.notify_all();
        else
            changed_.notify_one();
    }

    void reset() {
        std::lock_guard lock(mutex_);
        signalled_ = false;
    }

    DWORD wait(DWORD milliseconds) override {
        std::unique_lock lock(mutex_);
        auto ready = [this] { return signalled_; };
        if (milliseconds == INFINITE)
            changed_.wait(lock, ready);
        else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
            return WAIT_TIMEOUT;
        if (!manual_reset_)
            signalled_ = false;
        return WAIT_OBJECT_0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const bool manual_reset_;
    bool signalled_;
};

}  // namespace

extern "C" HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (name != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return win32stub::to_handle(new Event(manualReset != FALSE, initialState != FALSE));
}

extern "C" BOOL SetEvent(HANDLE handle) {
    auto* event = win32stub::object_from_handle<Event>(handle);
    if (!event)
        return FALSE;
    event->set();
    return TRUE;
}

extern "C" BOOL ResetEvent(HANDLE handle) {
    auto* event = win32stub::object_from_handle<Event>(handle);
    if (!event)
        return FALSE;
    event->reset();
    return TRUE;
}
