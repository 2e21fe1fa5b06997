// Threads of the core: every thread the system starts gets a name (its description), a priority, a memory
// priority, a power-throttling mode, an ideal core and an affinity mask, and is announced on the debugger output.
// A kx::thread::Thread owns its handle until join(); a failed creation raises std::system_error. Processor counts
// come from the system's processor information and the process and system affinity masks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win32/types.h"

namespace kx::thread {

// Mapped to the Win32 priorities -15, -1, 0, 1 and 15; other values change nothing.
enum Priority : std::uint32_t {
    Idle = 0,  // the thread also runs in background processing mode
    BelowNormal = 1,
    Normal = 2,
    AboveNormal = 3,
    TimeCritical = 4,
};

struct ThreadInfo {
    std::uint32_t priority = Normal;
    std::uint32_t memory_priority = 5;   // 0..5, 5 normal
    std::uint32_t power_throttling = 2;  // 0 never, 1 always throttled, 2 left to the system
    std::uint64_t affinity = 0;          // 0: the process-wide default mask (0 here: none is set)
    std::int8_t ideal_core = -1;         // negative: none
};

class Thread {
public:
    Thread() = default;
    // The thread starts at once. A null name counts as empty; only named threads get an affinity.
    Thread(std::function<void()> function, const ThreadInfo& info, const char* name);
    Thread(std::function<void()> function, Priority priority, std::uint64_t affinity, const char* name);
    Thread(std::function<void()> function, std::uint64_t affinity, const char* name);
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Closes the handle of a thread never joined; the thread runs on.
    ~Thread();

    // False without a thread; raises std::system_error when the handle cannot be asked.
    bool joinable() const;
    // Waits for the thread to end and closes its handle; does nothing when not joinable.
    void join();

    const ThreadInfo& info() const { return info_; }
    const std::string& name() const { return name_; }

private:
    void start(std::function<void()> function);

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    ThreadInfo info_;
    std::string name_;
};

// An optional process-wide policy that sizes the thread pools and hears about every thread. The plug-ins
// install none; the pointer is read without a lock, so set it before threads start.
class IThreadPolicy {
public:
    virtual ~IThreadPolicy() = default;
    // May fill one ThreadInfo per thread of a pool; false when it did not.
    virtual bool threadInfos(std::vector<ThreadInfo>& infos, std::uint32_t pool_kind, int count) = 0;
    virtual void onThreadCreated(const char* name, const ThreadInfo* info, std::uint32_t thread_id) = 0;
    virtual void onThreadJoined(std::uint32_t thread_id) = 0;
    virtual void reserved() {}
    virtual int workerCount(int fallback) = 0;
    virtual int ioWorkerCount(int fallback) = 0;
};

IThreadPolicy* get_thread_policy();
// Owns the policy until it is replaced or the process ends.
void set_thread_policy(std::unique_ptr<IThreadPolicy> policy);

// The calling thread's id (the system's thread id, as in log lines).
std::uint32_t current_id();

int popcount(std::uint64_t mask);
// Processors the system reports (computed once); 1 when that cannot be read.
int logical_processor_count();
// Processors set in both the process and the system affinity mask.
int usable_processor_count();
// One millisecond.
void sleep_briefly();

}  // namespace kx::thread
