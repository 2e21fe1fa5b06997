#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kx/memory.h"
#include "kx_log/commands.h"
#include "kx_log/config.h"
#include "kx_log/log.h"
#include "kx_log/output.h"
#include "kx_log/record.h"
#include "kx_log/writer_queue.h"
#include "win32/testing/console.h"
#include "win32/testing/message_box.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void run_together(int count, void (*body)(int)) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready < count) std::this_thread::yield();
            body(i);
        });
    for (auto& t : threads) t.join();
}

// The console captured; alerts and the out-of-memory report as at the start of a process, and again afterwards.
class LogConcurrency : public ::testing::Test {
protected:
    void SetUp() override {
        win32stub::testing::capture_console_output(true);
        win32stub::testing::set_console_is_terminal(0);
        forget_alerts();
    }
    void TearDown() override {
        win32stub::testing::capture_console_output(false);
        forget_alerts();
    }
    static void forget_alerts() {
        win32stub::testing::take_console_output();
        win32stub::testing::take_message_boxes();
        kx_log_config().alerts_disabled = 0;
        kx_out_of_memory_rearm();
    }
};
using OutOfMemoryConcurrency = LogConcurrency;

}  // namespace

TEST_F(OutOfMemoryConcurrency, SimultaneousFirstFailuresGiveOneAlert) {
    run_together(8, [](int) { kx_out_of_memory("kx_malloc", 1048576); });

    // A report lost because another thread held the log record still opens the box for an ALERT.
    EXPECT_EQ(win32stub::testing::take_message_boxes().size(), 1u);
    const std::string out = win32stub::testing::take_console_output();
    std::size_t alerts = 0;
    for (const std::string& line : lines_of(out))
        if (line.find("ALERT   KXCORESTATIC") != std::string::npos) ++alerts;
    EXPECT_LE(alerts, 1u);
    EXPECT_EQ(out.find("ALERT", out.find("ALERT") + 1), std::string::npos);
}

TEST_F(LogConcurrency, LinesFromManyThreadsAreWholeOrLost) {
    run_together(8, [](int i) {
        for (int j = 0; j < 200; ++j)
            kx_log_printf("M", KX_LOG_INFO, "thread %d message %d end", i, j);
    });
    // How many are lost depends on how the threads meet (a busy machine loses most); a line that is written is
    // never cut or mixed with another.
    const auto lines = lines_of(win32stub::testing::take_console_output());
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        ASSERT_NE(line.find(" INFO    M ("), std::string::npos) << line;
        ASSERT_EQ(line.substr(line.size() - 4), " end") << line;
    }
}

// Each thread formats its own time stamp over and over; a broken-down time shared between threads would show
// up as another thread's date in a line.
TEST_F(LogConcurrency, DateTimeStampsOfConcurrentLinesStayTheirOwn) {
    struct Stamp {
        double seconds;
        const char* text;
    };
    static const Stamp stamps[] = {
        {5.25, "1970-01-01 00:00:05.250"},
        {86400.0 * 365 + 3723.5, "1971-01-01 01:02:03.500"},
        {951782400.0 + 59.0, "2000-02-29 00:00:59.000"},
        {1700000000.125, "2023-11-14 22:13:20.125"},
    };
    static std::atomic<int> wrong{0};
    run_together(4, [](int i) {
        KxLogRecord record;
        record.time = stamps[i].seconds;
        record.text.assign("x", 1);
        auto line = std::make_unique<KxLogLine>();
        for (int j = 0; j < 20000; ++j) {
            std::size_t n = kx_log_format_line(*line, KX_LOG_FORMAT_DATE_TIME, record);
            if (std::string(line->text, n) != std::string(stamps[i].text) + ": x\n")
                ++wrong;
        }
    });
    EXPECT_EQ(wrong.load(), 0);
}

// Commands pushed by many threads while one consumer takes them arrive whole and in each thread's order.
TEST_F(LogConcurrency, WriterQueueKeepsEachThreadsOrder) {
    constexpr int producers = 4, commands = 2000;
    std::vector<std::vector<int>> seen(producers);
    std::thread consumer([&] {
        for (int taken = 0; taken < producers * commands;) {
            KxLogEntry* entry = kx_log_queue_pop();
            if (!entry) {
                std::this_thread::yield();
                continue;
            }
            int thread = -1, n = -1;
            if (entry->kind == KX_LOG_BACKUP &&
                std::sscanf(static_cast<KxLogBackupCommand*>(entry)->file_name.c_str(), "/T%d-%d", &thread, &n) == 2 &&
                thread >= 0 && thread < producers)
                seen[thread].push_back(n);
            kx_log_discard_command(entry);
            ++taken;
        }
    });
    run_together(producers, [](int t) {
        for (int i = 0; i < commands; ++i)
            kx_log_backup(("T" + std::to_string(t) + "-" + std::to_string(i)).c_str());
    });
    consumer.join();
    EXPECT_EQ(kx_log_queue_pop(), nullptr);
    for (int t = 0; t < producers; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(commands)) << t;
        for (int i = 0; i < commands; ++i)
            ASSERT_EQ(seen[t][i], i) << t;
    }
}
