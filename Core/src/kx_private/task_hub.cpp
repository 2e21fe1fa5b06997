/*
 * Builds and runs the process-wide task hub. The constructor records the calling thread as main,
 * computes the worker counts, then sets up boot or game mode under the hub lock according to
 * task_hub_mode(). Boot mode binds one lane executor for both general and I/O work; game mode
 * binds a separate executor on each of two pools. General and I/O posts push into the bound
 * executor and wake its hub, while main and second queue posts wait until a thread calls the
 * matching process function. The timer is wired back into these post functions and queue drains.
 */
#include "kx_private/task_hub.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "kx/tasks/lane_executor.h"
#include "kx_log/log.h"

namespace kx {

namespace {

constexpr const char* kModule = "KXCORESTATIC";
constexpr std::uint32_t kGameMode = 2;
constexpr std::uint32_t kCpuPoolKind = 1;
constexpr std::uint32_t kIoPoolKind = 7;
constexpr double kWholeQueue = 1e10;

TaskHub* hub_pointer = nullptr;
std::uint32_t hub_mode = 0;
std::uint32_t main_thread = 0;

}  // namespace

TaskHub::WorkerCounts TaskHub::worker_counts(thread::IThreadPolicy* policy, int usable_processors) {
    int w = usable_processors;
    int io = 0;
    int reserved = 4;
    if (policy) {
        w = policy->workerCount(0);
        int wanted_io = policy->ioWorkerCount(2);
        // A nonzero I/O count from the policy is used as it is and reserves 2 workers; zero falls
        // back to min(w, 2) and reserves 3.
        io = wanted_io != 0 ? wanted_io : std::min(w, 2);
        reserved = wanted_io != 0 ? 2 : 3;
    } else {
        io = std::min(w, 2);
    }
    int base = std::min(w, 2);
    // extra is w minus the reserve, at least 2 and never above w: eight processors with no policy
    // give base 2, extra 4, io 2; one processor gives 1, 1, 1.
    int extra = std::min(std::max(w - reserved, 2), w);
    // Negative counts from a policy are clamped to 0 before they are converted to unsigned.
    return {static_cast<std::uint32_t>(std::max(base, 0)), static_cast<std::uint32_t>(std::max(extra, 0)),
            static_cast<std::uint32_t>(std::max(io, 0))};
}

TaskHub::TaskHub()
    : timer_(Timer::Targets{[this](std::uint32_t kind, std::function<void()> task) { post_timer_task(kind, std::move(task)); },
                            [this](std::uint32_t kind) {
                                // The timer's first target turns a timer kind into a post; this
                                // second one drains the main or second queue when the timer asks,
                                // passing kWholeQueue as the budget.
                                if (kind == Timer::MainQueue)
                                    process_main_queue(kWholeQueue);
                                else if (kind == Timer::SecondQueue)
                                    process_second_queue(kWholeQueue);
                            }}) {
    main_thread = thread::current_id();
    WorkerCounts counts = worker_counts(thread::get_thread_policy(), thread::usable_processor_count());
    base_workers_ = counts.base;
    extra_workers_ = counts.extra;
    io_workers_ = counts.io;

    // Mode selection and pool start-up run under lock_; the destructor's enter and leave wait for
    // any holder of it.
    std::lock_guard lock(lock_);
    if (task_hub_mode() == kGameMode) {
        game_mode_ = 1;
        game_setup();
    } else {
        game_mode_ = 0;
        boot_setup();
    }
}

// hub_pointer is cleared only when it names this hub.
TaskHub::~TaskHub() {
    if (hub_pointer == this)
        hub_pointer = nullptr;
    lock_.enter();
    lock_.leave();
}

void TaskHub::wait_for_bound_executors() {
    // A binding with no executor, as in a newly made hub, is skipped.
    if (io_binding_.executor)
        io_binding_.executor->wait();
    if (general_binding_.executor)
        general_binding_.executor->wait();
}

void TaskHub::boot_setup() {
    wait_for_bound_executors();
    general_binding_ = make_lane_executor(general_pool_.hub(), "BootExecutor");
    // I/O posts share the general executor and its pool, so boot mode starts a single pool.
    io_binding_ = general_binding_;
    start_pool_threads("AsyncBootPipeline", general_pool_, kCpuPoolKind, thread::Normal,
                       thread::usable_processor_count());
}

void TaskHub::game_setup() {
    wait_for_bound_executors();
    io_binding_ = make_lane_executor(io_pool_.hub(), "ioExecutor");
    general_binding_ = make_lane_executor(general_pool_.hub(), "generalExecutor");
    // The general pool gets base plus extra workers: 2 + 4 = 6 on eight processors without a
    // policy.
    int general = static_cast<int>(base_workers_ + extra_workers_);
    start_pool_threads("AsyncCpuPipeline", general_pool_, kCpuPoolKind, thread::Normal, general);
    start_pool_threads("AsyncIOPipeline", io_pool_, kIoPoolKind, thread::Idle, static_cast<int>(io_workers_));
    kx_log_printf(kModule, KX_LOG_INFO, "%s", fmt::format("Created game pool: h:{} n:{}", general, io_workers_).c_str());
}

void TaskHub::start_pool_threads(const char* name, ExecHubThreadPool& pool, std::uint32_t kind,
                                 thread::Priority priority, int count) {
    auto* policy = thread::get_thread_policy();
    if (!policy) {
        kx_log_printf(kModule, KX_LOG_INFO, "IThreadPolicy policy is not avalible");
        // Without a policy, all count threads start at the one requested priority.
        pool.start(count, priority, name);
        return;
    }
    const thread::ThreadInfo defaults{priority, 5, 2, 0, -1};
    // A negative count gives an empty vector.
    std::vector<thread::ThreadInfo> infos(static_cast<std::size_t>(std::max(count, 0)), defaults);
    // If the policy declines, every entry is reset to the defaults; either way the loop below
    // forces the requested priority.
    if (!policy->threadInfos(infos, kind, count))
        std::fill(infos.begin(), infos.end(), defaults);
    for (auto& info : infos)
        info.priority = priority;
    pool.start(count, infos.data(), name);
}

void TaskHub::post_to(const HubBinding& binding, AsyncTaskPriority lane, std::function<void()> function,
                      SharedGroupBarrier::Handle barrier, const char* name) {
    // Every executor the hub binds is a LaneExecutor.
    static_cast<BandedExecutor*>(binding.executor.get())->push(std::move(function), lane, std::move(barrier), name);
    // After the push, the binding's wake function is called once for its hub.
    binding.wake(binding.hub, 1);
}

bool TaskHub::process_main_queue(double budget) {
    // Runs on the calling thread; the result tells a caller whether another pass is needed.
    main_queue_.process(budget);
    return main_queue_.empty();
}

bool TaskHub::process_second_queue(double budget) {
    second_queue_.process(budget);
    return second_queue_.empty();
}

void TaskHub::post_main(std::function<void()> function, SharedGroupBarrier::Handle barrier, const char* name) {
    main_queue_.push(std::move(function), std::move(barrier), name);
}

void TaskHub::post_second(std::function<void()> function, SharedGroupBarrier::Handle barrier, const char* name) {
    second_queue_.push(std::move(function), std::move(barrier), name);
}

void TaskHub::post_general(std::function<void()> function, SharedGroupBarrier::Handle barrier, const char* name) {
    // Lane 2 serves normal general and I/O posts, and lane 1 serves post_general_urgent.
    post_to(general_binding_, 2, std::move(function), std::move(barrier), name);
}

void TaskHub::post_general_urgent(std::function<void()> function, SharedGroupBarrier::Handle barrier, const char* name) {
    post_to(general_binding_, 1, std::move(function), std::move(barrier), name);
}

void TaskHub::post_io(std::function<void()> function, SharedGroupBarrier::Handle barrier, const char* name) {
    post_to(io_binding_, 2, std::move(function), std::move(barrier), name);
}

void TaskHub::post_timer_task(std::uint32_t kind, std::function<void()> task) {
    // Every timer task is posted with no barrier under the name "timer"; unknown kinds are
    // dropped.
    switch (kind) {
    case Timer::GeneralUrgent:
        post_general_urgent(std::move(task), nullptr, "timer");
        break;
    case Timer::General:
        post_general(std::move(task), nullptr, "timer");
        break;
    case Timer::Io:
        post_io(std::move(task), nullptr, "timer");
        break;
    case Timer::MainQueue:
        post_main(std::move(task), nullptr, "timer");
        break;
    case Timer::SecondQueue:
        post_second(std::move(task), nullptr, "timer");
        break;
    default:
        break;
    }
}

void init_exec_hub() {
    // The early return covers calls after a hub exists; if TaskHub construction throws,
    // hub_pointer stays null and the static stays uninitialised, so a later call tries again.
    if (hub_pointer)
        return;
    // Made inside the static's initialiser, so every static the hub's construction first used is destroyed after
    // the hub at process exit, and the hub's threads are joined while the log still works.
    static const std::unique_ptr<TaskHub> owner = [] {
        auto hub = std::make_unique<TaskHub>();
        hub_pointer = hub.get();
        return hub;
    }();
}

TaskHub* task_hub() {
    return hub_pointer;
}

std::uint32_t task_hub_mode() {
    return hub_mode;
}

// Read only by the TaskHub constructor, so it affects hubs made after it is set.
void set_task_hub_mode(std::uint32_t mode) {
    hub_mode = mode;
}

std::uint32_t main_thread_id() {
    // Written by each TaskHub constructor; 0 until a hub is made.
    return main_thread;
}

}  // namespace kx
