#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "kernel_object.h"
#include "processors.h"
#include "win32/errors.h"
#include "win32/testing/threads.h"
#include "win32/threads.h"

namespace {

// What the stand-in keeps about one thread; shared by the live-thread table and the thread's handles, so a
// handle still answers after its thread has ended.
struct ThreadRecord {
    std::mutex mutex;  // guards every field
    std::u16string description;
    int priority = THREAD_PRIORITY_NORMAL;
    ULONG memory_priority = MEMORY_PRIORITY_NORMAL;
    THREAD_POWER_THROTTLING_STATE throttling{THREAD_POWER_THROTTLING_CURRENT_VERSION, 0, 0};
    DWORD ideal_processor = 0;
    DWORD_PTR affinity = 0;  // 0: the process mask
    bool background = false;
};

struct LiveThreads {
    std::mutex mutex;
    std::unordered_map<DWORD, std::shared_ptr<ThreadRecord>> records;
};

// Never destroyed: detached threads may still end while the process exits.
LiveThreads& live_threads() {
    static auto* table = new LiveThreads;
    return *table;
}

DWORD current_tid() {
    thread_local const DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
    return tid;
}

// Keeps the calling thread's record in the live table until the thread ends (Linux reuses thread ids).
struct Membership {
    DWORD tid = 0;
    std::shared_ptr<ThreadRecord> record;
    ~Membership() {
        if (!record)
            return;
        std::lock_guard lock(live_threads().mutex);
        live_threads().records.erase(tid);
    }
};
thread_local Membership membership;

void enter_live_table(std::shared_ptr<ThreadRecord> record) {
    membership.tid = current_tid();
    membership.record = record;
    std::lock_guard lock(live_threads().mutex);
    live_threads().records[membership.tid] = std::move(record);
}

std::shared_ptr<ThreadRecord> current_record() {
    if (!membership.record)
        enter_live_table(std::make_shared<ThreadRecord>());
    return membership.record;
}

struct ThreadState {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool finished = false;
    DWORD tid = 0;
    DWORD exit_code = STILL_ACTIVE;
    LPTHREAD_START_ROUTINE start = nullptr;
    void* parameter = nullptr;
    std::shared_ptr<ThreadRecord> record = std::make_shared<ThreadRecord>();
};

void* thread_main(void* argument) {
    std::shared_ptr<ThreadState> state = std::move(*static_cast<std::shared_ptr<ThreadState>*>(argument));
    delete static_cast<std::shared_ptr<ThreadState>*>(argument);
    enter_live_table(state->record);
    {
        std::lock_guard lock(state->mutex);
        state->tid = current_tid();
        state->started = true;
    }
    state->changed.notify_all();

    DWORD code = state->start(state->parameter);

    {
        std::lock_guard lock(state->mutex);
        state->exit_code = code;
        state->finished = true;
    }
    state->changed.notify_all();
    return nullptr;
}

class ThreadObject final : public win32stub::KernelObject {
public:
    ThreadObject(pthread_t thread, std::shared_ptr<ThreadState> state) : thread_(thread), state_(std::move(state)) {}

    // Closing the last handle lets the thread run on by itself.
    ~ThreadObject() override {
        if (!joined_)
            pthread_detach(thread_);
    }

    // An unlimited wait joins the thread, so it has fully ended when the wait returns.
    DWORD wait(DWORD milliseconds) override {
        if (milliseconds == INFINITE) {
            std::lock_guard lock(join_mutex_);
            if (!joined_) {
                pthread_join(thread_, nullptr);
                joined_ = true;
            }
            return WAIT_OBJECT_0;
        }
        std::unique_lock lock(state_->mutex);
        bool ended = state_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                              [this] { return state_->finished; });
        return ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }

    ThreadState& state() { return *state_; }

private:
    pthread_t thread_;
    std::shared_ptr<ThreadState> state_;
    std::mutex join_mutex_;
    bool joined_ = false;
};

ThreadObject* thread_from_handle(HANDLE handle) {
    return win32stub::object_from_handle<ThreadObject>(handle);
}

bool is_current_thread(HANDLE handle) {
    if (handle == win32stub::current_thread_pseudo_handle)
        return true;
    auto* thread = thread_from_handle(handle);
    if (!thread)
        return false;
    std::lock_guard lock(thread->state().mutex);
    return thread->state().tid == current_tid();
}

// The record behind a thread handle or the current-thread pseudo-handle; null with ERROR_INVALID_HANDLE.
std::shared_ptr<ThreadRecord> record_of(HANDLE handle) {
    if (handle == win32stub::current_thread_pseudo_handle)
        return current_record();
    auto* thread = thread_from_handle(handle);
    return thread ? thread->state().record : nullptr;
}

// Linux names hold 15 bytes; the full description stays in the record. Only ASCII is carried over.
void set_linux_name(const std::u16string& description) {
    char name[16] = {};
    for (size_t i = 0; i < description.size() && i < 15; ++i)
        name[i] = description[i] < 0x80 ? static_cast<char>(description[i]) : '?';
    pthread_setname_np(pthread_self(), name);
}

bool valid_priority(int priority) {
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
        return true;
    default:
        return false;
    }
}

std::atomic<bool> creation_fails{false};
std::atomic<int> background_begins{0};
std::atomic<int> background_ends{0};
thread_local DWORD thread_error_mode = 0;

BOOL change_background_mode(HANDLE thread, bool begin) {
    if (!is_current_thread(thread)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto record = current_record();
    std::lock_guard lock(record->mutex);
    if (record->background == begin) {
        SetLastError(begin ? ERROR_THREAD_MODE_ALREADY_BACKGROUND : ERROR_THREAD_MODE_NOT_BACKGROUND);
        return FALSE;
    }
    record->background = begin;
    ++(begin ? background_begins : background_ends);
    return TRUE;
}

}  // namespace

namespace win32stub::testing {

void fail_thread_creation(bool fail) {
    creation_fails = fail;
}

std::vector<std::u16string> live_thread_descriptions() {
    std::vector<std::u16string> descriptions;
    std::lock_guard lock(live_threads().mutex);
    for (auto& [tid, record] : live_threads().records) {
        std::lock_guard record_lock(record->mutex);
        if (!record->description.empty())
            descriptions.push_back(record->description);
    }
    return descriptions;
}

bool in_background_mode() {
    auto record = current_record();
    std::lock_guard lock(record->mutex);
    return record->background;
}

BackgroundTransitions background_transitions() {
    return {background_begins.load(), background_ends.load()};
}

void reset_thread_placement() {
    auto record = current_record();
    std::lock_guard lock(record->mutex);
    record->affinity = 0;
    record->ideal_processor = 0;
}

}  // namespace win32stub::testing

extern "C" HANDLE CreateThread(void*, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                               DWORD* threadId) {
    if (!start || flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (creation_fails) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    state->start = start;
    state->parameter = parameter;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, std::max<SIZE_T>(stackSize, PTHREAD_STACK_MIN));
    auto* argument = new std::shared_ptr<ThreadState>(state);
    pthread_t thread;
    int failed = pthread_create(&thread, &attributes, thread_main, argument);
    pthread_attr_destroy(&attributes);
    if (failed) {
        delete argument;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Windows hands out the id at once; wait until the new thread knows its own.
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return state->started; });
    if (threadId)
        *threadId = state->tid;
    lock.unlock();
    return win32stub::to_handle(new ThreadObject(thread, state));
}

extern "C" BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    auto* thread = thread_from_handle(handle);
    if (!thread || !exitCode)
        return FALSE;
    std::lock_guard lock(thread->state().mutex);
    *exitCode = thread->state().exit_code;
    return TRUE;
}

extern "C" DWORD GetThreadId(HANDLE handle) {
    if (handle == win32stub::current_thread_pseudo_handle)
        return current_tid();
    auto* thread = thread_from_handle(handle);
    if (!thread)
        return 0;
    std::lock_guard lock(thread->state().mutex);
    return thread->state().tid;
}

extern "C" HANDLE GetCurrentThread() {
    return win32stub::current_thread_pseudo_handle;
}

extern "C" DWORD GetCurrentThreadId() {
    return current_tid();
}

extern "C" void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

extern "C" HRESULT SetThreadDescription(HANDLE handle, LPCWSTR description) {
    if (!description)
        return E_INVALIDARG;
    auto record = record_of(handle);
    if (!record)
        return E_HANDLE;
    std::u16string text(description);
    {
        std::lock_guard lock(record->mutex);
        record->description = text;
    }
    if (is_current_thread(handle))
        set_linux_name(text);
    return S_OK;
}

extern "C" HRESULT GetThreadDescription(HANDLE handle, LPWSTR* description) {
    if (!description)
        return E_INVALIDARG;
    auto record = record_of(handle);
    if (!record)
        return E_HANDLE;
    std::lock_guard lock(record->mutex);
    auto* copy = static_cast<WCHAR*>(std::malloc((record->description.size() + 1) * sizeof(WCHAR)));
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy, record->description.c_str(), (record->description.size() + 1) * sizeof(WCHAR));
    *description = copy;
    return S_OK;
}

extern "C" HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}

extern "C" BOOL SetThreadPriority(HANDLE handle, int priority) {
    if (priority == THREAD_MODE_BACKGROUND_BEGIN || priority == THREAD_MODE_BACKGROUND_END)
        return change_background_mode(handle, priority == THREAD_MODE_BACKGROUND_BEGIN);
    auto record = record_of(handle);
    if (!record)
        return FALSE;
    if (!valid_priority(priority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(record->mutex);
    record->priority = priority;
    return TRUE;
}

extern "C" int GetThreadPriority(HANDLE handle) {
    auto record = record_of(handle);
    if (!record)
        return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard lock(record->mutex);
    return record->priority;
}

extern "C" BOOL SetThreadInformation(HANDLE handle, THREAD_INFORMATION_CLASS kind, LPVOID information, DWORD size) {
    auto record = record_of(handle);
    if (!record)
        return FALSE;
    if (kind == ThreadMemoryPriority && information && size == sizeof(MEMORY_PRIORITY_INFORMATION)) {
        auto value = static_cast<MEMORY_PRIORITY_INFORMATION*>(information)->MemoryPriority;
        if (value <= MEMORY_PRIORITY_NORMAL) {
            std::lock_guard lock(record->mutex);
            record->memory_priority = value;
            return TRUE;
        }
    }
    if (kind == ThreadPowerThrottling && information && size == sizeof(THREAD_POWER_THROTTLING_STATE)) {
        auto state = *static_cast<THREAD_POWER_THROTTLING_STATE*>(information);
        bool valid = state.Version == THREAD_POWER_THROTTLING_CURRENT_VERSION &&
                     (state.ControlMask & ~THREAD_POWER_THROTTLING_EXECUTION_SPEED) == 0 &&
                     (state.StateMask & ~state.ControlMask) == 0;
        if (valid) {
            std::lock_guard lock(record->mutex);
            record->throttling = state;
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

extern "C" BOOL GetThreadInformation(HANDLE handle, THREAD_INFORMATION_CLASS kind, LPVOID information, DWORD size) {
    auto record = record_of(handle);
    if (!record)
        return FALSE;
    std::lock_guard lock(record->mutex);
    if (kind == ThreadMemoryPriority && information && size == sizeof(MEMORY_PRIORITY_INFORMATION)) {
        static_cast<MEMORY_PRIORITY_INFORMATION*>(information)->MemoryPriority = record->memory_priority;
        return TRUE;
    }
    if (kind == ThreadPowerThrottling && information && size == sizeof(THREAD_POWER_THROTTLING_STATE)) {
        *static_cast<THREAD_POWER_THROTTLING_STATE*>(information) = record->throttling;
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

extern "C" DWORD SetThreadIdealProcessor(HANDLE handle, DWORD processor) {
    auto record = record_of(handle);
    if (!record)
        return static_cast<DWORD>(-1);
    std::lock_guard lock(record->mutex);
    DWORD previous = record->ideal_processor;
    if (processor == MAXIMUM_PROCESSORS)
        return previous;
    if (processor >= MAXIMUM_PROCESSORS || !(win32stub::system_affinity_mask() & (DWORD_PTR{1} << processor))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<DWORD>(-1);
    }
    record->ideal_processor = processor;
    return previous;
}

extern "C" BOOL GetThreadIdealProcessorEx(HANDLE handle, PROCESSOR_NUMBER* processor) {
    auto record = record_of(handle);
    if (!record)
        return FALSE;
    if (!processor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(record->mutex);
    *processor = {0, static_cast<BYTE>(record->ideal_processor), 0};
    return TRUE;
}

extern "C" DWORD_PTR SetThreadAffinityMask(HANDLE handle, DWORD_PTR mask) {
    auto record = record_of(handle);
    if (!record)
        return 0;
    DWORD_PTR process = win32stub::process_affinity_mask();
    if (mask == 0 || (mask & ~process) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(record->mutex);
    DWORD_PTR previous = record->affinity ? record->affinity : process;
    record->affinity = mask;
    return previous;
}

extern "C" BOOL SetThreadErrorMode(DWORD mode, DWORD* oldMode) {
    if (oldMode)
        *oldMode = thread_error_mode;
    thread_error_mode = mode;
    return TRUE;
}

extern "C" DWORD GetThreadErrorMode() {
    return thread_error_mode;
}
