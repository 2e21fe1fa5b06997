/*
 * Implements the hub's copy-on-write schedule and the worker step. attach_executor registers the
 * executor once per requested lane with a fresh id and returns a binding whose shared RegState
 * detaches those ids when it is destroyed. update rebuilds a copy of the schedule and retries if
 * another writer swapped it first. run searches a snapshot through try_run, may spin until a
 * deadline, then blocks on the wake semaphore and searches once more; pool workers loop on run
 * until stop is set.
 */
#include "kx/tasks/exec_hub.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>

#include "kx/assert.h"
#include "kx/containers.h"
#include "kx/tasks/lane_executor.h"
#include "kx_log/log.h"

namespace kx {

namespace {

constexpr const char* kModule = "KXCORESTATIC";
// A lane passed over by at least 64 successful runs gets one extra attempt; its counter stops at
// 128.
constexpr std::uint32_t kStarvationBonusAt = 64;
constexpr std::uint32_t kStarvationCap = 128;

std::uint64_t steady_now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void no_callback() {}

// Counts the calling worker as searching until it leaves the step, also by an exception.
class Searching {
public:
    explicit Searching(std::atomic<std::uint32_t>& counter) : counter_(counter) { counter_.fetch_add(1); }
    ~Searching() { finish(); }
    // finish lets run stop counting before its last search and ensures the destructor decrements
    // only once.
    void finish() {
        if (active_)
            counter_.fetch_sub(1);
        active_ = false;
    }

private:
    std::atomic<std::uint32_t>& counter_;
    bool active_ = true;
};

}  // namespace

RegState::~RegState() {
    // Lanes whose id is still kInvalid were never registered, so only real registrations are
    // detached.
    for (std::uint32_t lane = 0; lane < ids.size(); ++lane)
        if (ids[lane] != kInvalid)
            hub->detach(ids[lane], lane);
}

ExecHub::ExecHub(const char* name) : schedule_(std::make_shared<const Schedule>()), name_(name ? name : "") {
    kx_log_printf(kModule, KX_LOG_INFO, "[ExecHub] name=%s created.", name_.c_str());
}

HubBinding ExecHub::attach_executor(const char* name, std::span<const int> lanes, ExecutorPtr executor) {
    kx::array<std::uint64_t, Levels> regs;
    regs.fill(RegState::kInvalid);
    for (int lane : lanes) {
        // Negative lanes clamp to 0 before the checks; lane -3, for example, registers in lane 0.
        int prio = std::max(lane, 0);
        KX_ASSERT_MSG(prio >= 0 && prio < Levels, "Invalid lane %d for executor %s", lane, name);
        KX_ASSERT_MSG(regs[prio] == RegState::kInvalid, "Duplicate lane %d for executor %s", lane, name);
        std::uint64_t id = next_id_.fetch_add(1);
        attach_to_lane(static_cast<std::uint32_t>(prio), Registration{id, static_cast<std::uint32_t>(prio), executor,
                                                                      name ? name : ""});
        regs[prio] = id;
    }
    std::array<std::uint64_t, Levels> remembered;
    std::copy(regs.begin(), regs.end(), remembered.begin());
    return HubBinding{std::make_shared<RegState>(this, remembered), std::move(executor), &ExecHub::wake, &no_callback,
                      this};
}

std::shared_ptr<const ExecHub::Schedule> ExecHub::snapshot() const {
    std::lock_guard lock(schedule_lock_);
    return schedule_;
}

// Copy on write: the copy is built outside the lock and stored only if no other writer got in first.
template <class Change>
void ExecHub::update(Change change) {
    for (;;) {
        auto current = snapshot();
        // The change works on a private copy, so readers holding the old snapshot keep seeing it
        // unchanged.
        auto next = std::make_shared<Schedule>(*current);
        if (!change(*next))
            return;
        std::lock_guard lock(schedule_lock_);
        // If another writer stored a schedule since the snapshot, this copy is discarded and
        // rebuilt from the newer one, so no concurrent attach or detach is lost.
        if (schedule_ == current) {
            schedule_ = std::move(next);
            return;
        }
    }
}

void ExecHub::attach_to_lane(std::uint32_t lane, Registration registration) {
    update([&](Schedule& schedule) {
        schedule.lanes[lane].push_back(registration);
        return true;
    });
}

void ExecHub::detach(std::uint64_t id, std::uint32_t lane_hint) {
    update([&](Schedule& schedule) {
        auto holds = [id](const Registration& r) { return r.id == id; };
        auto remove_from = [&](std::vector<Registration>& lane) {
            auto found = std::find_if(lane.begin(), lane.end(), holds);
            if (found == lane.end())
                return false;
            lane.erase(found);
            return true;
        };
        // Hints above 4 clamp to lane 4; if the hint misses, every lane is searched, and an id
        // found nowhere leaves the schedule untouched.
        if (remove_from(schedule.lanes[std::min<std::uint32_t>(lane_hint, Levels - 1)]))
            return true;
        for (auto& lane : schedule.lanes)
            if (remove_from(lane))
                return true;
        return false;
    });
}

bool ExecHub::try_run(const Schedule& schedule) {
    std::uint32_t weights[Levels];
    for (int lane = 0; lane < Levels; ++lane)
        weights[lane] = weights_[lane] + (starvation_[lane].load(std::memory_order_relaxed) >= kStarvationBonusAt);

    for (int lane = 0; lane < Levels; ++lane) {
        const auto& executors = schedule.lanes[lane];
        if (executors.empty())
            continue;
        // Each attempt starts at the lane's next cursor position and tries every executor once;
        // the first one that runs a task ends the step.
        for (std::uint32_t attempt = 0; attempt < weights[lane]; ++attempt) {
            std::size_t count = executors.size();
            std::size_t start = cursors_[lane].fetch_add(1, std::memory_order_relaxed) % count;
            for (std::size_t k = 0; k < count; ++k) {
                if (!executors[(start + k) % count].executor->run_one_from_lane(static_cast<std::uint32_t>(lane),
                                                                                  "ExecHub"))
                    continue;
                // A success resets this lane's starvation and ages every other lane by one, up to
                // 128.
                for (int other = 0; other < Levels; ++other) {
                    if (other == lane)
                        starvation_[other].store(0, std::memory_order_relaxed);
                    else if (starvation_[other].load(std::memory_order_relaxed) < kStarvationCap)
                        starvation_[other].fetch_add(1, std::memory_order_relaxed);
                }
                return true;
            }
        }
    }
    return false;
}

bool ExecHub::run(const std::uint64_t* spin_deadline) {
    Searching searching(searching_);
    if (try_run(*snapshot()))
        return true;
    if (spin_deadline) {
        while (steady_now() < *spin_deadline)
            if (try_run(*snapshot()))
                return true;
    }
    // Sleeps until a pusher or stop releases the semaphore; the single search after waking may
    // still find nothing and return false.
    wake_.acquire();
    searching.finish();
    return try_run(*snapshot());
}

void ExecHub::wake(ExecHub* hub, std::uint32_t n) {
    // Counts above the largest int32 are clamped so the cast to the semaphore's signed count stays
    // positive.
    hub->wake_.release(static_cast<std::int32_t>(std::min<std::uint32_t>(n, 0x7FFFFFFF)));
}

HubBinding make_lane_executor(ExecHub* hub, const char* name) {
    static constexpr int all_lanes[] = {0, 1, 2, 3, 4};
    return hub->attach_executor(name, all_lanes, ExecutorPtr(new LaneExecutor(name)));
}

ExecHubThreadPool::ExecHubThreadPool(const char* name)
    : hub_(std::make_unique<ExecHub>(name)), spin_deadline_(std::make_unique<std::uint64_t>(0)), name_(name ? name : "") {}

ExecHubThreadPool::~ExecHubThreadPool() {
    stop();
}

void ExecHubThreadPool::start(int count, thread::Priority priority, const char* name) {
    // A negative count gives an empty vector, and the other start overload then loops zero times.
    std::vector<thread::ThreadInfo> infos(static_cast<std::size_t>(std::max(count, 0)));
    for (auto& info : infos)
        info.priority = priority;
    start(count, infos.data(), name);
}

void ExecHubThreadPool::start(int count, const thread::ThreadInfo* infos, const char* name) {
    // Restarting joins the old workers first; stop_ is cleared only after they are gone.
    stop();
    stop_.store(0);
    for (int i = 0; i < count; ++i) {
        std::string thread_name = fmt::format("{}-{}", name ? name : "", i);
        threads_.emplace_back([this] { worker(); }, infos[i], thread_name.c_str());
    }
}

void ExecHubThreadPool::stop() {
    stop_.store(1);
    // Releases two permits per thread so every sleeping worker wakes and sees stop_; permits no
    // worker takes stay in the count.
    ExecHub::wake(hub_.get(), static_cast<std::uint32_t>(2 * threads_.size()));
    for (auto& thread : threads_)
        if (thread.joinable())
            thread.join();
    threads_.clear();
}

void ExecHubThreadPool::worker() {
    // stop_ is checked only between steps, so a worker finishes its current run call before
    // exiting.
    while (!stop_.load()) {
        try {
            hub_->run(spin_deadline_.get());
        } catch (const std::exception& error) {
            kx_log_printf(kModule, KX_LOG_ERROR, "Task of thread pool %s raised an exception: %s", name_.c_str(),
                          error.what());
        } catch (...) {
            kx_log_printf(kModule, KX_LOG_ERROR, "Task of thread pool %s raised an unknown exception", name_.c_str());
        }
    }
}

}  // namespace kx
