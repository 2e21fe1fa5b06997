/*
 * Tests the log's file outputs without a writer thread. The fixture replaces the sink opener, so
 * every output writes into MemorySinks, keyed by the path the log chose. open_queued applies the
 * queued set-output commands, as the writer would, before any message is logged. Tests compare
 * each sink's text and flush count, and the console, for rules, formats, level limits, folded
 * duplicates, synchronous writing, flush queries answered by answer_query and failed assertions.
 * One test covers the pool records and callbacks used once a writer is marked running.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kx/assert.h"
#include "kx_log/callbacks.h"
#include "kx_log/commands.h"
#include "kx_log/config.h"
#include "kx_log/file_outputs.h"
#include "kx_log/log.h"
#include "kx_log/log_flush.h"
#include "kx_log/output.h"
#include "kx_log/record_pools.h"
#include "kx_log/writer_queue.h"
#include "log_capture.h"
#include "win32/sync.h"
#include "win32/testing/dialogs.h"
#include "win32/testing/stacktrace.h"

using testing::HasSubstr;

// No writer runs: the tests open outputs on memory sinks from the commands they queue, and the direct output of
// every message runs the file writing step.
namespace {

// text collects everything written per path, and flushes counts the flush calls per path.
struct MemorySinks {
    std::map<std::string, std::string> text;
    std::map<std::string, int> flushes;
};

class MemorySink final : public IKxLogSink {
public:
    // Holds a reference to the fixture's MemorySinks, which outlive the outputs because TearDown
    // closes them first.
    MemorySink(MemorySinks& sinks, std::string path) : sinks_(sinks), path_(std::move(path)) {}
    void write(const char* text, std::size_t length) override { sinks_.text[path_].append(text, length); }
    void flush() override { ++sinks_.flushes[path_]; }

private:
    MemorySinks& sinks_;
    std::string path_;
};

constexpr std::uint32_t kLevelAndModule = KX_LOG_FORMAT_LEVEL | KX_LOG_FORMAT_MODULE;

class LogFileOutputs : public LogCapture {
protected:
    void SetUp() override {
        LogCapture::SetUp();
        // Drops commands left in the queue by earlier tests.
        take_queued();
        kx_log_set_sink_opener([this](const char* path) { return std::make_unique<MemorySink>(sinks, path); });
    }
    void TearDown() override {
        // Outputs are closed while the opener and the sinks they write to still exist.
        kx_log_close_outputs();
        kx_log_set_sink_opener({});
        take_queued();
        LogCapture::TearDown();
    }

    // Opens what the queued set-output commands ask for, as the writer would.
    static void open_queued() {
        // Each entry is either applied, which takes ownership through the unique_ptr, or
        // discarded, so the queue ends empty.
        while (KxLogEntry* entry = kx_log_queue_pop()) {
            if (entry->kind == KX_LOG_SET_OUTPUT)
                kx_log_apply_set_output(
                    std::unique_ptr<KxLogSetOutputCommand>(static_cast<KxLogSetOutputCommand*>(entry)));
            else
                kx_log_discard_command(entry);
        }
    }
    static void take_queued() {
        while (KxLogEntry* entry = kx_log_queue_pop())
            kx_log_discard_command(entry);
    }

    MemorySinks sinks;
};

kx_log_output_rule module_rule(const char* pattern) {
    kx_log_output_rule rule{};
    rule.flags = KX_LOG_RULE_MODULE;
    // snprintf cuts a pattern too long for rule.module and always ends it with a null byte.
    std::snprintf(rule.module, sizeof rule.module, "%s", pattern);
    return rule;
}

// Answers the next query of the writer queue with `result` on its own thread, as the writer would.
std::thread answer_query(std::int32_t result) {
    return std::thread([result] {
        for (;;) {
            KxLogEntry* entry = kx_log_queue_pop();
            // An empty queue is polled, with a yield, until the query arrives.
            if (!entry) {
                std::this_thread::yield();
                continue;
            }
            // Other commands, such as a queued set-output, are discarded on the way.
            if (entry->kind != KX_LOG_QUERY) {
                kx_log_discard_command(entry);
                continue;
            }
            auto* query = static_cast<KxLogQueryCommand*>(entry);
            // The result is stored before the event is set, so the waiting caller reads it after
            // it wakes.
            query->result = result;
            SetEvent(query->event);
            return;
        }
    });
}

}  // namespace

TEST_F(LogFileOutputs, OutputGetsTheMessagesItsRulesTakeInItsOwnFormat) {
    // The first rule rejects modules starting with Lua, and the second takes every other module.
    kx_log_output_rule rules[] = {module_rule("!Lua*"), module_rule("*")};
    kx_log_set_output_rules("game", 2, rules, 0, kLevelAndModule);
    // A null pattern with level KX_LOG_ERROR: only the LuaState error reaches this output.
    kx_log_set_output("errors.txt", nullptr, KX_LOG_ERROR, KX_LOG_FORMAT_MODULE | KX_LOG_FORMAT_THREAD);
    open_queued();
    kx_log_printf("KXCORESTATIC", KX_LOG_INFO, "core %d", 1);
    kx_log_printf("LuaState", KX_LOG_ERROR, "from lua");
    kx_log_write("TORVANE", KX_LOG_WARNING, "exporter");
    // "game" gets a ".log" extension and a leading slash, while "errors.txt" keeps its own name;
    // levels are padded to eight characters.
    EXPECT_EQ(sinks.text["/game.log"], "INFO    KXCORESTATIC: core 1\nWARNING TORVANE: exporter\n");
    EXPECT_EQ(sinks.text["/errors.txt"], "LuaState (main): from lua\n");
    // The console shows the fake clock's time 0 as 1970-01-01 and the thread name, whatever the
    // output formats.
    EXPECT_EQ(console(),
              "1970-01-01 00:00:00.000 INFO    KXCORESTATIC (main): core 1\n"
              "1970-01-01 00:00:00.000 ERROR   LuaState (main): from lua\n"
              "1970-01-01 00:00:00.000 WARNING TORVANE (main): exporter\n");
    EXPECT_TRUE(sinks.flushes.empty()) << "only synchronous writing flushes";
}

TEST_F(LogFileOutputs, TraceReachesOutputsThoughNoConsole) {
    kx_log_set_output("trace", "*", KX_LOG_TRACE, KX_LOG_FORMAT_MODULE);
    open_queued();
    kx_log_printf("M", KX_LOG_TRACE, "hidden");
    // The trace output takes a trace message that the console does not show.
    EXPECT_EQ(sinks.text["/trace.log"], "M: hidden\n");
    EXPECT_EQ(console(), "");
}

TEST_F(LogFileOutputs, RepeatedMessagesAreFoldedIntoACountBeforeTheNextDifferentOne) {
    kx_log_set_output("folded", "*", 0, kLevelAndModule | KX_LOG_FORMAT_NO_DUPLICATES);
    kx_log_set_output("plain", "*", 0, kLevelAndModule);
    open_queued();
    for (int i = 0; i < 3; ++i)
        kx_log_printf("M", KX_LOG_INFO, "same");
    kx_log_printf("N", KX_LOG_ERROR, "other");
    kx_log_printf("M", KX_LOG_INFO, "same");
    // The second and third "same" are folded into one count line, written before "other"; the last
    // "same" follows a different message and is written again.
    EXPECT_EQ(sinks.text["/folded.log"],
              "INFO    M: same\n"
              "WARNING LOG: 2 duplicate message(s) skipped.\n"
              "ERROR   N: other\n"
              "INFO    M: same\n");
    // Without KX_LOG_FORMAT_NO_DUPLICATES, all five lines appear.
    EXPECT_EQ(sinks.text["/plain.log"], "INFO    M: same\nINFO    M: same\nINFO    M: same\n"
                                        "ERROR   N: other\nINFO    M: same\n");
}

TEST_F(LogFileOutputs, SynchronousWritingFlushesEveryLine) {
    kx_log_config().synchronous = true;
    kx_log_set_output("game", "*", 0, KX_LOG_FORMAT_MODULE);
    open_queued();
    kx_log_printf("M", KX_LOG_INFO, "one");
    kx_log_printf("M", KX_LOG_INFO, "two");
    EXPECT_EQ(sinks.text["/game.log"], "M: one\nM: two\n");
    // Two lines give two flushes.
    EXPECT_EQ(sinks.flushes["/game.log"], 2);
}

TEST_F(LogFileOutputs, FlushAsksTheWriterOnceInitialised) {
    kx_log_config().initialised = true;
    // Not applied here: answer_query discards this set-output command while it waits for the
    // query.
    kx_log_set_output("game", "Core*", KX_LOG_ERROR, 0);
    for (std::int32_t answer : {1, 0}) {
        std::thread writer = answer_query(answer);
        // kx_log_flush sends a query to the writer and returns its answer, 1 and then 0.
        EXPECT_EQ(kx_log_flush("Core", KX_LOG_ERROR), answer);
        writer.join();
    }
}

TEST_F(LogFileOutputs, FailedAssertionIsLoggedWhenAnOutputTakesCoreErrors) {
    win32stub::testing::enable_stacktraces(false);
    kx_log_config().initialised = true;
    kx_log_set_output("asserts", "KXCORESTATIC", KX_LOG_ERROR, KX_LOG_FORMAT_MODULE);
    open_queued();
    std::thread writer = answer_query(1);
    // The report is expected in the output that takes KXCORESTATIC errors; the answering thread
    // stands in for the writer that the assertion queries.
    kxAssert::helpers::assertImpl("x > 0", kx::source_location_internal::current(), "x is %d", -1);
    writer.join();
    win32stub::testing::enable_stacktraces(true);
    win32stub::testing::reset_dialogs();
    const std::string& logged = sinks.text["/asserts.log"];
    // rfind with position 0 matches only at the start, so this checks that the logged text begins
    // with the report.
    EXPECT_EQ(logged.rfind("KXCORESTATIC: Assertion failed!\n\nCondition: \"x > 0\"", 0), 0u) << logged;
    EXPECT_THAT(logged, HasSubstr("\n\nMessage:\n\"x is -1\""));
}

// With a running writer, messages take pool records: queued for the writer, or, with synchronous writing,
// written at once and shown to the callbacks, which do not see their own messages.
TEST_F(LogFileOutputs, WithAWriterMessagesAreQueuedOrWrittenAndShownToCallbacks) {
    ASSERT_TRUE(kx_log_fill_record_pools());
    kx_log_config().writer_running = true;
    kx_log_printf("M", KX_LOG_INFO, "queued");
    EXPECT_EQ(console(), "");
    KxLogEntry* queued = kx_log_queue_pop();
    ASSERT_NE(queued, nullptr);
    // Kind 0 marks a log record rather than a command.
    ASSERT_EQ(queued->kind, 0u);
    auto* record = static_cast<KxLogRecord*>(queued);
    EXPECT_EQ(record->text.view(), "queued");
    EXPECT_STREQ(record->thread.text, "main");
    // The record is cleared and returned to its pool, so the pool counts at the end see nothing in
    // use.
    kx_log_clear_record(*record);
    EXPECT_TRUE(kx_log_return_pool_record(record));

    std::vector<std::string> seen;
    auto callback = [](const KxLogMessageView& m, void* user) {
        char line[256];
        std::snprintf(line, sizeof line, "%s|%s|%u|%s|%.3f|%.3f", m.module, m.text, m.level, m.thread, m.seconds,
                      m.wall_seconds);
        static_cast<std::vector<std::string>*>(user)->push_back(line);
        // A message logged from inside the callback reaches the console but is not passed back to
        // the callback.
        kx_log_printf("CB", KX_LOG_INFO, "from the callback");
    };
    kx_log_config().synchronous = true;
    // base_time of 1000 is added to the clock's 2.5 seconds to give the wall time 1002.5.
    kx_log_config().base_time = 1000;
    kx_log_add_callback(callback, &seen);
    advance_seconds(2.5);
    kx_log_printf("M", KX_LOG_WARNING, "first");
    kx_log_remove_callback(callback, &seen);
    kx_log_printf("M", KX_LOG_WARNING, "second");
    // Only "first" was seen: the callback was removed before "second", and its own message never
    // reached it; WARNING shows as level 16.
    EXPECT_EQ(seen, (std::vector<std::string>{"M|first|16|main|2.500|1002.500"}));
    EXPECT_THAT(console(), HasSubstr("CB (main): from the callback"));
    // Synchronous messages leave no pool record in use.
    EXPECT_EQ(kx_log_pool_counts().ordinary_in_use, 0u);
    EXPECT_EQ(kx_log_pool_counts().reliable_in_use, 0u);
}
