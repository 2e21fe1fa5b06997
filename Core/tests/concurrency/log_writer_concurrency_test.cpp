/*
 * Tests the log writer while many threads log, change outputs, flush, and start and stop it. The
 * fixture redirects every output the writer opens into one mutex-guarded string, then reads back
 * lines of the form "M: T<thread> <n>" to check order and completeness per thread. After each
 * test, both record pools must be empty.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kx/clock.h"
#include "kx_log/config.h"
#include "kx_log/file_outputs.h"
#include "kx_log/log.h"
#include "kx_log/log_flush.h"
#include "kx_log/output.h"
#include "kx_log/record_pools.h"
#include "kx_log/writer.h"
#include "win32/testing/console.h"

namespace {

// One store shared by every sink the opener makes, so that all outputs append to the same text.
struct Collected {
    std::mutex lock;
    std::string text;
};

// A sink that appends under the lock; flush has nothing to do, because the text is already in
// memory.
class CollectingSink final : public IKxLogSink {
public:
    explicit CollectingSink(Collected& into) : into_(into) {}
    void write(const char* text, std::size_t length) override {
        std::lock_guard guard(into_.lock);
        into_.text.append(text, length);
    }
    void flush() override {}

private:
    Collected& into_;
};

class LogWriterConcurrency : public ::testing::Test {
protected:
    void SetUp() override {
        kx_clock_seconds();  // its first call is not meant to race
        win32stub::testing::capture_console_output(true);
        win32stub::testing::set_console_is_terminal(0);
        // Each output the writer opens gets a new CollectingSink into the same store, whatever
        // name it asks for.
        kx_log_set_sink_opener([this](const char*) { return std::make_unique<CollectingSink>(collected); });
    }
    void TearDown() override {
        // Stops the writer before clearing the opener, since the sinks hold a reference to
        // collected, which is destroyed with the fixture.
        kx_log_stop_writer();
        kx_log_set_sink_opener({});
        win32stub::testing::capture_console_output(false);
    }

    // Lines per thread number, in the order the output got them ("T<thread> <n>").
    std::map<int, std::vector<int>> lines_by_thread() {
        std::map<int, std::vector<int>> by_thread;
        std::istringstream in(collected.text);
        for (std::string line; std::getline(in, line);) {
            int thread = -1, n = -1;
            // Matches only lines in KX_LOG_FORMAT_MODULE form for module M; any other line is
            // ignored.
            if (std::sscanf(line.c_str(), "M: T%d %d", &thread, &n) == 2)
                by_thread[thread].push_back(n);
        }
        return by_thread;
    }

    Collected collected;
};

// Each thread spins until all of them have started, so that the bodies overlap.
void run_together(int count, const std::function<void(int)>& body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready < count)
                std::this_thread::yield();
            body(i);
        });
    for (auto& t : threads)
        t.join();
}

}  // namespace

// ERROR messages are expected to all arrive, with every thread's lines complete and in the order
// they were sent.
TEST_F(LogWriterConcurrency, ReliableMessagesOfManyThreadsAllArriveInEachThreadsOrder) {
    ASSERT_TRUE(kx_log_start_writer(KxLogWriterSettings{}));
    // Output "all" with filter "*" takes every module, so that each message reaches the collecting
    // sink.
    kx_log_set_output("all", "*", 0, KX_LOG_FORMAT_MODULE);
    constexpr int threads = 6, messages = 1500;  // more than the pool holds, so takers wait for records
    run_together(threads, [](int t) {
        for (int i = 0; i < messages; ++i)
            kx_log_printf("M", KX_LOG_ERROR, "T%d %d", t, i);
    });
    kx_log_stop_writer();
    auto by_thread = lines_by_thread();
    ASSERT_EQ(by_thread.size(), static_cast<std::size_t>(threads));
    for (auto& [thread, numbers] : by_thread) {
        ASSERT_EQ(numbers.size(), static_cast<std::size_t>(messages)) << "thread " << thread;
        for (int i = 0; i < messages; ++i)
            ASSERT_EQ(numbers[i], i) << "thread " << thread;
    }
    // Once the writer has stopped, no record from either pool may be left in use.
    EXPECT_EQ(kx_log_pool_counts().reliable_in_use, 0u);
    EXPECT_EQ(kx_log_pool_counts().ordinary_in_use, 0u);
}

// Six threads share three output names and keep switching the filter between "M" and "*". Each
// flush is expected to return 1.
TEST_F(LogWriterConcurrency, CommandsQueriesAndMessagesFromManyThreads) {
    ASSERT_TRUE(kx_log_start_writer(KxLogWriterSettings{}));
    run_together(6, [](int t) {
        std::string name = "out" + std::to_string(t % 3);
        for (int i = 0; i < 200; ++i) {
            kx_log_set_output(name.c_str(), i % 2 ? "M" : "*", 0, KX_LOG_FORMAT_MODULE);
            kx_log_printf("M", KX_LOG_INFO, "T%d %d", t, i);
            EXPECT_EQ(kx_log_flush("M", KX_LOG_INFO), 1);
        }
    });
    kx_log_stop_writer();
    EXPECT_EQ(kx_log_pool_counts().ordinary_in_use, 0u);
}

// The switcher runs 20 rounds, alternating an asynchronous and a synchronous writer, while four
// threads mix INFO and ERROR messages. At the end, both pools must be empty and the writer
// stopped.
TEST_F(LogWriterConcurrency, StartingAndStoppingWhileThreadsLogLosesNoRecord) {
    std::atomic<bool> done{false};
    std::thread switcher([&] {
        for (int round = 0; round < 20; ++round) {
            KxLogWriterSettings settings;
            settings.synchronous = round % 2 == 1;
            kx_log_start_writer(settings);
            kx_log_set_output("switched", "*", 0, KX_LOG_FORMAT_MODULE);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            kx_log_stop_writer();
        }
        done = true;
    });
    run_together(4, [&](int t) {
        for (int i = 0; !done; ++i)
            kx_log_printf("M", i % 2 ? KX_LOG_INFO : KX_LOG_ERROR, "T%d %d", t, i);
    });
    switcher.join();
    EXPECT_EQ(kx_log_pool_counts().reliable_in_use, 0u);
    EXPECT_EQ(kx_log_pool_counts().ordinary_in_use, 0u);
    EXPECT_FALSE(kx_log_writer_running());
}
