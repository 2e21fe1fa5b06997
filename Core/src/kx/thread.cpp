/*
 * Starts Win32 threads. start hands the function and name to the new thread in a heap record;
 * thread_entry sets the thread's description, enters background mode for Idle priority, runs the
 * function and frees the record. Meanwhile the creating thread applies priority, memory priority,
 * power throttling, affinity and ideal core through the handle, tells the optional policy, and
 * writes a line to the debugger output. The policy sits in a function-local static that start and
 * join read. Processor counts come from GetLogicalProcessorInformation, computed once, and from
 * the process and system affinity masks.
 */
#include "kx/thread.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <system_error>
#include <utility>

#include "kx/format.h"
#include "kx_log/log.h"
#include "win32/debug.h"
#include "win32/errors.h"
#include "win32/os_version.h"
#include "win32/sync.h"
#include "win32/text.h"
#include "win32/threads.h"

namespace kx::thread {

namespace {

constexpr const char* kModule = "KXCORESTATIC";

// Memory priority and power throttling need Windows 8 (6.2) or later.
bool windows_8_or_later() {
    // Major, minor and service-pack major must each be at least the wanted value under the
    // condition mask built below.
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = 6;
    wanted.dwMinorVersion = 2;
    wanted.wServicePackMajor = 0;
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}

// Made by the starting thread, freed by the new thread when its function is done.
struct StartRecord {
    std::function<void()> function;
    std::uint32_t priority = Normal;
    // Holds at most 127 bytes of the name, because start copies it with strncpy and leaves the
    // last byte zero.
    char name[128] = {};
};

std::unique_ptr<IThreadPolicy>& policy_slot() {
    // Constructed on first use, so it exists whenever the first thread starts.
    static std::unique_ptr<IThreadPolicy> policy;
    return policy;
}

// No mask is set by default; a thread policy of a host could give one.
constexpr std::uint64_t kDefaultAffinity = 0;

int win32_priority(std::uint32_t priority, bool& known) {
    // Indexed by Priority, so Idle (0) maps to THREAD_PRIORITY_IDLE and TimeCritical (4) to
    // THREAD_PRIORITY_TIME_CRITICAL; known is false for 5 and above, and the caller then leaves
    // the priority alone.
    static constexpr int table[] = {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                    THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_TIME_CRITICAL};
    known = priority < std::size(table);
    return known ? table[priority] : THREAD_PRIORITY_NORMAL;
}

std::u16string to_wide(const char* text, int units) {
    std::u16string wide(static_cast<size_t>(units), u'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), units);
    // With an input length of -1 the count includes the terminator, so n-1 characters are kept; a
    // failure such as a buffer that is too small returns 0 and gives an empty string.
    wide.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return wide;
}

class BackgroundMode {
public:
    explicit BackgroundMode(bool wanted) {
        if (!wanted)
            return;
        // Background mode can only be entered by the thread itself, which is why this object is
        // built inside thread_entry.
        entered_ = SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN) != FALSE;
        if (!entered_)
            kx_log_printf(kModule, KX_LOG_WARNING, "THREAD_MODE_BACKGROUND_BEGIN failed (tid=%lu, err=%lu)",
                          static_cast<unsigned long>(GetCurrentThreadId()), static_cast<unsigned long>(GetLastError()));
    }
    ~BackgroundMode() {
        // Left only if it was entered, so a failed begin is never followed by an end.
        if (entered_ && !SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_END))
            kx_log_printf(kModule, KX_LOG_WARNING, "THREAD_MODE_BACKGROUND_END failed (tid=%lu, err=%lu)",
                          static_cast<unsigned long>(GetCurrentThreadId()), static_cast<unsigned long>(GetLastError()));
    }
    BackgroundMode(const BackgroundMode&) = delete;
    BackgroundMode& operator=(const BackgroundMode&) = delete;

private:
    bool entered_ = false;
};

DWORD WINAPI thread_entry(LPVOID parameter) {
    auto* record = static_cast<StartRecord*>(parameter);
    // 256 units is ample for the at most 127 bytes of the record's name.
    std::u16string description = to_wide(record->name, 256);
    SetThreadDescription(GetCurrentThread(), description.c_str());
    // Leaves background mode again also when the function raises.
    BackgroundMode background(record->priority == Idle);
    // Keeps the system's critical-error dialogs off for this thread, on top of the modes already
    // set.
    SetThreadErrorMode(GetThreadErrorMode() | SEM_FAILCRITICALERRORS, nullptr);
    {
        // Owned from here on: the record stays alive while its function runs and is freed even
        // when that function throws.
        std::unique_ptr<StartRecord> owned(record);
        owned->function();
    }
    return 0;
}

}  // namespace

IThreadPolicy* get_thread_policy() {
    return policy_slot().get();
}

void set_thread_policy(std::unique_ptr<IThreadPolicy> policy) {
    policy_slot() = std::move(policy);
}

std::uint32_t current_id() {
    return GetCurrentThreadId();
}

Thread::Thread(std::function<void()> function, const ThreadInfo& info, const char* name)
    : info_(info), name_(name ? name : "") {
    // Started from the body, after info_ and name_ are set, because start reads both.
    start(std::move(function));
}

Thread::Thread(std::function<void()> function, Priority priority, std::uint64_t affinity, const char* name)
    : Thread(std::move(function), ThreadInfo{priority, 5, 2, affinity, -1}, name) {}

Thread::Thread(std::function<void()> function, std::uint64_t affinity, const char* name)
    : Thread(std::move(function), Normal, affinity, name) {}

Thread::Thread(Thread&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)),
      info_(other.info_),
      name_(std::move(other.name_)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr)
            CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        info_ = other.info_;
        name_ = std::move(other.name_);
    }
    return *this;
}

Thread::~Thread() {
    // A null handle (failed creation) and INVALID_HANDLE_VALUE (none, moved away or joined) both
    // mean there is nothing to close.
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr)
        CloseHandle(handle_);
}

void Thread::start(std::function<void()> function) {
    auto record = std::make_unique<StartRecord>();
    record->function = std::move(function);
    record->priority = info_.priority;
    // strncpy with size-1 leaves the record's last byte zero, so longer names are cut to 127
    // bytes.
    std::strncpy(record->name, name_.c_str(), sizeof record->name - 1);

    handle_ = CreateThread(nullptr, 0, thread_entry, record.get(), 0, nullptr);
    // Released only on success; on failure the unique_ptr frees the record when start returns.
    if (handle_)
        record.release();  // the thread frees it, maybe already
    HANDLE handle = handle_;

    // Called before the settings below are applied, while the new thread may already be running.
    if (auto* policy = get_thread_policy())
        policy->onThreadCreated(name_.c_str(), &info_, GetThreadId(handle));

    bool known = false;
    int priority = win32_priority(info_.priority, known);
    if (known)
        SetThreadPriority(handle, priority);
    bool windows_8 = windows_8_or_later();
    // The warnings print the handle value, not the thread id.
    auto handle_value = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handle));
    // A memory priority above 5 or a throttling value above 1 leaves that setting alone; a warning
    // appears only for a change the system before 6.2 cannot make.
    if (info_.memory_priority <= 5 && !windows_8)
        kx_log_printf(kModule, KX_LOG_WARNING, "memory priority cannot be set for thread %ul on Windows 7",
                      handle_value);
    if (info_.power_throttling <= 1 && !windows_8)
        kx_log_printf(kModule, KX_LOG_WARNING, "throttling cannot be set for thread %ul on Windows 7", handle_value);
    if (info_.memory_priority <= 5 && windows_8) {
        MEMORY_PRIORITY_INFORMATION memory{info_.memory_priority};
        SetThreadInformation(handle, ThreadMemoryPriority, &memory, sizeof memory);
    }
    if (info_.power_throttling <= 1 && windows_8) {
        // The control mask selects execution-speed throttling; a state mask with the same bit
        // turns it on (1), and zero turns it off (0).
        THREAD_POWER_THROTTLING_STATE throttling{THREAD_POWER_THROTTLING_CURRENT_VERSION,
                                                 THREAD_POWER_THROTTLING_EXECUTION_SPEED,
                                                 info_.power_throttling == 1 ? THREAD_POWER_THROTTLING_EXECUTION_SPEED
                                                                             : 0u};
        SetThreadInformation(handle, ThreadPowerThrottling, &throttling, sizeof throttling);
    }

    std::uint64_t affinity = 0;
    // Unnamed threads get no affinity; a named one uses its own mask or kDefaultAffinity, and a
    // zero mask is never applied.
    if (!name_.empty()) {
        affinity = info_.affinity ? info_.affinity : kDefaultAffinity;
        if (affinity != 0)
            SetThreadAffinityMask(handle, static_cast<DWORD_PTR>(affinity));
    }

    if (info_.ideal_core >= 0)
        SetThreadIdealProcessor(handle, static_cast<DWORD>(info_.ideal_core));
    // Read back so the log line shows the ideal processor the system actually holds, whether or
    // not ideal_core was set.
    PROCESSOR_NUMBER ideal{};
    GetThreadIdealProcessorEx(handle, &ideal);

    // The affinity prints in binary, so a mask of 5 shows 101; it shows 0 for an unnamed thread or
    // when no mask was set.
    std::string line = fmt::format("created thread '{}' (priority:{} mem:{} throttling:{} idealCore:{} affinity:{:b})\n",
                                   name_.empty() ? "unnamed" : name_.c_str(), info_.priority, info_.memory_priority,
                                   info_.power_throttling, ideal.Number, affinity);
    // line.size()+1 units suffice, because UTF-16 never needs more units than the UTF-8 text has
    // bytes.
    OutputDebugStringW(to_wide(line.c_str(), static_cast<int>(line.size()) + 1).c_str());

    // Called for its exception: after a failed CreateThread the null handle makes the wait fail,
    // which raises std::system_error.
    joinable();
}

bool Thread::joinable() const {
    if (handle_ == INVALID_HANDLE_VALUE)
        return false;
    DWORD result = WaitForSingleObject(handle_, 0);
    // A signalled handle (thread ended) and a timeout (still running) both count as joinable; only
    // a failed wait throws.
    if (result == WAIT_OBJECT_0 || result == WAIT_TIMEOUT)
        return true;
    DWORD code = GetLastError();
    char message[128];
    kx_snprintf(message, sizeof message, "Error on check if thread is joinable with code %llu.",
                static_cast<unsigned long long>(code));
    throw std::system_error(static_cast<int>(code), std::system_category(), message);
}

void Thread::join() {
    if (!joinable())
        return;
    // The policy is told before the wait begins.
    if (auto* policy = get_thread_policy())
        policy->onThreadJoined(GetThreadId(handle_));
    // On success the handle is closed and marked absent, so a second join does nothing.
    if (WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return;
    }
    DWORD code = GetLastError();
    CloseHandle(handle_);
    *this = Thread();
    char message[128];
    kx_snprintf(message, sizeof message, "Wait for working thread failed with code %llu.",
                static_cast<unsigned long long>(code));
    throw std::system_error(static_cast<int>(code), std::system_category(), message);
}

int popcount(std::uint64_t mask) {
    return std::popcount(mask);
}

int logical_processor_count() {
    static std::atomic<int> cached{0};
    // Relaxed order is enough: concurrent first calls compute the same count and may each store
    // it.
    int count = cached.load(std::memory_order_relaxed);
    if (count != 0)
        return count;
    DWORD length = 0;
    // This first call only asks for the buffer size in bytes and fills length.
    GetLogicalProcessorInformation(nullptr, &length);
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> entries(length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    if (!entries.empty() && GetLogicalProcessorInformation(entries.data(), &length)) {
        // Each core entry's mask has one bit per logical processor of that core: four cores with
        // two bits each give 8.
        for (auto& entry : entries)
            if (entry.Relationship == RelationProcessorCore)
                count += popcount(entry.ProcessorMask);
    }
    // A failed read or an empty list yields 1, which is cached like any other count.
    count = std::max(count, 1);
    cached.store(count, std::memory_order_relaxed);
    return count;
}

int usable_processor_count() {
    DWORD_PTR process = 0, system = 0;
    // Falls back to the logical processor count when the masks cannot be read.
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return logical_processor_count();
    // Example: a process mask of 0b1111 and a system mask of 0b0111 give 3.
    return popcount(process & system);
}

void sleep_briefly() {
    // Sleep(1) asks for one millisecond; the actual pause depends on the system timer resolution.
    Sleep(1);
}

}  // namespace kx::thread
