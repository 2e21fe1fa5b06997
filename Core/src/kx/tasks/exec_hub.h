// kx::ExecHub: the schedule of executors by lane that the workers of one thread pool serve. Workers look at
// the lanes from the most urgent to the least, round-robin among a lane's executors, with a bonus for lanes
// passed over long; idle workers sleep on the hub's wake semaphore, which pushers release.
// The schedule is replaced as a whole when executors are attached or detached, so workers search a snapshot
// without a lock. An executor stays attached while any copy of its kx::HubBinding exists.
// kx::ExecHubThreadPool: the worker threads of one hub. An exception that escapes a task is logged and the
// worker goes on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "kx/semaphore.h"
#include "kx/tasks/executor.h"
#include "kx/thread.h"

namespace kx {

class ExecHub;

// One attachment's registrations, one per lane; detached from the hub when the last binding copy goes.
struct RegState {
    static constexpr std::uint64_t kInvalid = ~std::uint64_t{0};
    RegState(ExecHub* hub, const std::array<std::uint64_t, 5>& ids) : hub(hub), ids(ids) {}
    ~RegState();
    RegState(const RegState&) = delete;
    RegState& operator=(const RegState&) = delete;

    ExecHub* hub;
    std::array<std::uint64_t, 5> ids;
};

struct HubBinding {
    std::shared_ptr<RegState> registration;
    ExecutorPtr executor;
    void (*wake)(ExecHub* hub, std::uint32_t n) = nullptr;
    void (*callback)() = nullptr;
    ExecHub* hub = nullptr;
};

class alignas(64) ExecHub {
public:
    static constexpr int Levels = 5;

    struct Registration {
        std::uint64_t id;
        std::uint32_t lane;
        ExecutorPtr executor;
        std::string name;
    };
    struct Schedule {
        std::array<std::vector<Registration>, Levels> lanes;
    };

    explicit ExecHub(const char* name);
    ExecHub(const ExecHub&) = delete;
    ExecHub& operator=(const ExecHub&) = delete;

    // Lanes below 0 count as lane 0; lanes above 4 and duplicates are failed assertions.
    HubBinding attach_executor(const char* name, std::span<const int> lanes, ExecutorPtr executor);
    void attach_to_lane(std::uint32_t lane, Registration registration);
    // Removes the registration from the hinted lane or else the first lane that has it.
    void detach(std::uint64_t id, std::uint32_t lane_hint);

    // One worker step: true when a task ran. Without work it polls until the steady-clock deadline (in
    // nanoseconds; none when null or passed) and then sleeps until woken.
    bool run(const std::uint64_t* spin_deadline);
    bool try_run(const Schedule& schedule);
    static void wake(ExecHub* hub, std::uint32_t n);

    std::shared_ptr<const Schedule> snapshot() const;
    const std::string& name() const { return name_; }

private:
    // Replaces the schedule with a changed copy, unless `change` returns false.
    template <class Change>
    void update(Change change);

    Semaphore wake_;
    // Held only to copy or swap the pointer, never during a search.
    mutable std::mutex schedule_lock_;
    std::shared_ptr<const Schedule> schedule_;
    std::atomic<std::uint64_t> next_id_{0};
    std::atomic<std::uint32_t> searching_{0};
    const std::uint32_t weights_[Levels] = {8, 4, 2, 1, 1};
    std::atomic<std::uint32_t> starvation_[Levels] = {};
    std::atomic<std::uint64_t> cursors_[Levels] = {};
    std::string name_;
};

// Makes a LaneExecutor with that name and attaches it to all five lanes.
HubBinding make_lane_executor(ExecHub* hub, const char* name);

class ExecHubThreadPool {
public:
    explicit ExecHubThreadPool(const char* name);
    ~ExecHubThreadPool();
    ExecHubThreadPool(const ExecHubThreadPool&) = delete;
    ExecHubThreadPool& operator=(const ExecHubThreadPool&) = delete;

    // Stops running workers first; threads are named "<name>-<i>". A count below 1 starts nothing.
    void start(int count, thread::Priority priority, const char* name);
    void start(int count, const thread::ThreadInfo* infos, const char* name);
    // Wakes and joins every worker.
    void stop();

    ExecHub* hub() const { return hub_.get(); }
    std::size_t thread_count() const { return threads_.size(); }

private:
    void worker();

    std::unique_ptr<ExecHub> hub_;
    std::unique_ptr<std::uint64_t> spin_deadline_;
    std::vector<thread::Thread> threads_;
    std::atomic<std::uint8_t> stop_{0};
    std::string name_;
};

}  // namespace kx
