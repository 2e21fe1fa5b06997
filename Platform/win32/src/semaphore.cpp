#include <chrono>
#include <condition_variable>
#include <mutex>

#include "kernel_object.h"
#include "win32/errors.h"
#include "win32/threads.h"

namespace {

class Semaphore final : public win32stub::KernelObject {
public:
    Semaphore(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}

    bool release(LONG n, LONG* previous) {
        {
            std::lock_guard lock(mutex_);
            if (n > maximum_ - count_)
                return false;
            if (previous)
                *previous = count_;
            count_ += n;
        }
        if (n == 1)
            changed_.notify_one();
        else
            changed_.notify_all();
        return true;
    }

    DWORD wait(DWORD milliseconds) override {
        std::unique_lock lock(mutex_);
        auto available = [this] { return count_ > 0; };
        if (milliseconds == INFINITE)
            changed_.wait(lock, available);
        else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), available))
            return WAIT_TIMEOUT;
        --count_;
        return WAIT_OBJECT_0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    LONG count_;
    const LONG maximum_;
};

}  // namespace

extern "C" HANDLE CreateSemaphoreW(void*, LONG initialCount, LONG maximumCount, LPCWSTR name) {
    if (name != nullptr || maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return win32stub::to_handle(new Semaphore(initialCount, maximumCount));
}

extern "C" BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount) {
    auto* semaphore = win32stub::object_from_handle<Semaphore>(handle);
    if (!semaphore)
        return FALSE;
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!semaphore->release(releaseCount, previousCount)) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    return TRUE;
}
