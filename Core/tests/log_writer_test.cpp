/*
 * Tests the writer thread. After kx_log_start_writer, set-output commands open outputs through the
 * sink opener, and each message goes to every output whose rules take it, formatted in that
 * output's format. The console still gets every line. LogWriter keeps each sink's text, flush
 * count and close count by path in memory, and settle waits until the writer has caught up.
 * LogBackup writes real files on a temporary drive to test backups and how many are kept. The last
 * test exits a child process with the writer still running.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kx/assert.h"
#include "kx/clock.h"
#include "kx_log/callbacks.h"
#include "kx_log/config.h"
#include "kx_log/file_outputs.h"
#include "kx_log/log.h"
#include "kx_log/log_flush.h"
#include "kx_log/output.h"
#include "kx_log/writer.h"
#include "log_capture.h"
#include "win32/testing/files.h"
#include "win32/testing/stacktrace.h"

using testing::HasSubstr;

namespace {

// Outputs open as memory sinks, kept by path after they close.
struct MemorySinks {
    // The writer thread writes these maps while the test reads them, so every access takes this
    // lock.
    std::mutex lock;
    std::map<std::string, std::string> text;
    std::map<std::string, int> flushes;
    std::map<std::string, int> closes;

    // Returns a copy made under the lock. An unknown path gives "" and leaves an empty entry
    // behind.
    std::string of(const std::string& path) {
        std::lock_guard guard(lock);
        return text[path];
    }
};

class MemorySink final : public IKxLogSink {
public:
    MemorySink(MemorySinks& sinks, std::string path) : sinks_(sinks), path_(std::move(path)) {}
    // Each sink counts one close for its path when destroyed, so a test can see how often an
    // output was closed.
    ~MemorySink() override {
        std::lock_guard guard(sinks_.lock);
        ++sinks_.closes[path_];
    }
    void write(const char* text, std::size_t length) override {
        std::lock_guard guard(sinks_.lock);
        sinks_.text[path_].append(text, length);
    }
    void flush() override {
        std::lock_guard guard(sinks_.lock);
        ++sinks_.flushes[path_];
    }

private:
    MemorySinks& sinks_;
    std::string path_;
};

constexpr std::uint32_t kLevelAndModule = KX_LOG_FORMAT_LEVEL | KX_LOG_FORMAT_MODULE;

class LogWriter : public LogCapture {
protected:
    void SetUp() override {
        LogCapture::SetUp();
        // Every path the writer opens gets a new MemorySink that writes into this fixture's maps.
        kx_log_set_sink_opener([this](const char* path) { return std::make_unique<MemorySink>(sinks, path); });
    }
    void TearDown() override {
        // Stopping first writes what is queued and closes the outputs while the sinks' shared maps
        // still exist. Only then is the opener cleared.
        kx_log_stop_writer();
        kx_log_set_sink_opener({});
        LogCapture::TearDown();
    }

    // With folder "C:\logs", an output "x" is written to "C:\logs/x.log".
    void start(bool synchronous = false) {
        KxLogWriterSettings settings;
        settings.folder = "C:\\logs";
        settings.synchronous = synchronous;
        ASSERT_TRUE(kx_log_start_writer(settings));
    }
    // Everything queued so far has been carried out once the writer answers a query (the writer is asked only
    // once some set-output command was issued; one without rules changes nothing).
    static void settle() {
        kx_log_set_output("settle", nullptr, 0, 0);
        kx_log_flush("settle", KX_LOG_INFO);
    }

    MemorySinks sinks;
};

kx_log_output_rule module_rule(const char* pattern) {
    kx_log_output_rule rule{};
    rule.flags = KX_LOG_RULE_MODULE;
    std::snprintf(rule.module, sizeof rule.module, "%s", pattern);
    return rule;
}

}  // namespace

// "!Lua*" rejects LuaState, and "*" takes the rest, including the text given to kx_log_write.
// Level plus module format gives lines such as "INFO    KXCORESTATIC: core 1".
TEST_F(LogWriter, OutputGetsTheMessagesItsRulesTakeInItsOwnFormat) {
    start();
    kx_log_output_rule rules[] = {module_rule("!Lua*"), module_rule("*")};
    kx_log_set_output_rules("game", 2, rules, 0, kLevelAndModule);
    kx_log_printf("KXCORESTATIC", KX_LOG_INFO, "core %d", 1);
    kx_log_printf("LuaState", KX_LOG_ERROR, "from lua");
    kx_log_write("TORVANE", KX_LOG_WARNING, "exporter");
    settle();
    EXPECT_EQ(sinks.of("C:\\logs/game.log"), "INFO    KXCORESTATIC: core 1\nWARNING TORVANE: exporter\n");
    EXPECT_EQ(console(),
              "1970-01-01 00:00:00.000 INFO    KXCORESTATIC (main): core 1\n"
              "1970-01-01 00:00:00.000 ERROR   LuaState (main): from lua\n"
              "1970-01-01 00:00:00.000 WARNING TORVANE (main): exporter\n")
        << "the writer still writes every message to the console";
}

TEST_F(LogWriter, OutputsOfDifferentFormatsEachGetTheirOwnLine) {
    start();
    kx_log_set_output("a", "*", 0, kLevelAndModule);
    kx_log_set_output("b", "*", 0, KX_LOG_FORMAT_MODULE | KX_LOG_FORMAT_THREAD);
    // A name that already has an extension, "c.txt", keeps it.
    kx_log_set_output("c.txt", "*", 0, kLevelAndModule);
    kx_log_printf("M", KX_LOG_INFO, "hello");
    settle();
    EXPECT_EQ(sinks.of("C:\\logs/a.log"), "INFO    M: hello\n");
    EXPECT_EQ(sinks.of("C:\\logs/b.log"), "M (main): hello\n");
    EXPECT_EQ(sinks.of("C:\\logs/c.txt"), "INFO    M: hello\n");
}

// The folded output writes the first "same" and counts the next two. It reports the count as a
// WARNING from module LOG just before "other". The last "same" differs from the line before it, so
// it is written. The plain output gets every line.
TEST_F(LogWriter, RepeatedMessagesAreFoldedIntoACountBeforeTheNextDifferentOne) {
    start();
    kx_log_set_output("folded", "*", 0, kLevelAndModule | KX_LOG_FORMAT_NO_DUPLICATES);
    kx_log_set_output("plain", "*", 0, kLevelAndModule);
    for (int i = 0; i < 3; ++i)
        kx_log_printf("M", KX_LOG_INFO, "same");
    kx_log_printf("M", KX_LOG_INFO, "other");
    kx_log_printf("M", KX_LOG_INFO, "same");
    settle();
    EXPECT_EQ(sinks.of("C:\\logs/folded.log"),
              "INFO    M: same\n"
              "WARNING LOG: 2 duplicate message(s) skipped.\n"
              "INFO    M: other\n"
              "INFO    M: same\n");
    EXPECT_EQ(sinks.of("C:\\logs/plain.log"), "INFO    M: same\nINFO    M: same\nINFO    M: same\n"
                                              "INFO    M: other\nINFO    M: same\n");
}

// The count still pending is written when the stop closes the output.
TEST_F(LogWriter, RepeatsStillCountedAreReportedWhenTheOutputCloses) {
    start();
    kx_log_set_output("folded", "*", 0, kLevelAndModule | KX_LOG_FORMAT_NO_DUPLICATES);
    kx_log_printf("M", KX_LOG_INFO, "same");
    kx_log_printf("M", KX_LOG_INFO, "same");
    kx_log_stop_writer();
    EXPECT_EQ(sinks.of("C:\\logs/folded.log"),
              "INFO    M: same\nWARNING LOG: 1 duplicate message(s) skipped.\n");
}

// Setting "game" again keeps the same file: only one close is counted, and it comes from the set
// with no rules. "2" no longer matches, and "4" comes after the close.
TEST_F(LogWriter, SettingAnOutputAgainChangesItsRulesAndNoRulesCloseIt) {
    start();
    kx_log_set_output("game", "A", 0, KX_LOG_FORMAT_MODULE);
    kx_log_printf("A", KX_LOG_INFO, "1");
    kx_log_set_output("game", "B", 0, KX_LOG_FORMAT_MODULE);
    kx_log_printf("A", KX_LOG_INFO, "2");
    kx_log_printf("B", KX_LOG_INFO, "3");
    kx_log_set_output("game", nullptr, 0, 0);
    kx_log_printf("B", KX_LOG_INFO, "4");
    settle();
    EXPECT_EQ(sinks.of("C:\\logs/game.log"), "A: 1\nB: 3\n");
    std::lock_guard guard(sinks.lock);
    EXPECT_EQ(sinks.closes["C:\\logs/game.log"], 1);
}

// Flush answers 1 only when an output takes the module and level. "Core*" takes "CoreLib", the
// reliable bit does not matter, and INFO or "Other" answer 0.
TEST_F(LogWriter, FlushAnswersWhetherAnOutputTakesTheModuleAndLevel) {
    EXPECT_EQ(kx_log_flush("Core", KX_LOG_ERROR), 0) << "not initialised";
    start();
    EXPECT_EQ(kx_log_flush("Core", KX_LOG_ERROR), 0) << "no output yet";
    kx_log_set_output("game", "Core*", KX_LOG_ERROR, 0);
    struct Case {
        const char* module;
        std::uint32_t level;
        int expected;
    } cases[] = {
        {"Core", KX_LOG_ERROR, 1},
        {"CoreLib", KX_LOG_ERROR | KX_LOG_RELIABLE, 1},
        {"Core", KX_LOG_INFO, 0},
        {"Other", KX_LOG_ERROR, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kx_log_flush(c.module, c.level), c.expected) << c.module << " " << c.level;
}

// With stack traces off, the failed assertion is logged as a KXCORESTATIC error that this output
// takes. rfind at position 0 checks that the text starts with the expected heading.
TEST_F(LogWriter, FailedAssertionIsLoggedWhenAnOutputTakesCoreErrors) {
    win32stub::testing::enable_stacktraces(false);
    start();
    kx_log_set_output("asserts", "KXCORESTATIC", KX_LOG_ERROR, KX_LOG_FORMAT_MODULE);
    kxAssert::helpers::assertImpl("x > 0", kx::source_location_internal::current(), "x is %d", -1);
    settle();
    std::string logged = sinks.of("C:\\logs/asserts.log");
    EXPECT_EQ(logged.rfind("KXCORESTATIC: Assertion failed!\n\nCondition: \"x > 0\"", 0), 0u) << logged;
    EXPECT_THAT(logged, HasSubstr("\n\nMessage:\n\"x is -1\""));
}

// The command queued before the start is carried out, but the message logged then went out
// directly and is not in the file.
TEST_F(LogWriter, CommandsQueuedBeforeTheStartAreCarriedOutByTheWriter) {
    kx_log_set_output("early", "*", 0, KX_LOG_FORMAT_MODULE);
    kx_log_printf("M", KX_LOG_INFO, "before the writer");
    start();
    kx_log_printf("M", KX_LOG_INFO, "after");
    settle();
    EXPECT_EQ(sinks.of("C:\\logs/early.log"), "M: after\n");
}

// The stop writes all 200 queued lines, and after it both the running and the initialised flags
// read false. The console() call empties the capture so the next check sees only the direct line.
TEST_F(LogWriter, StopWritesEverythingQueuedThenTheLogWritesDirectlyAgain) {
    start();
    kx_log_set_output("game", "*", 0, KX_LOG_FORMAT_MODULE);
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        kx_log_printf("M", KX_LOG_INFO, "line %d", i);
        expected += "M: line " + std::to_string(i) + "\n";
    }
    kx_log_stop_writer();
    EXPECT_EQ(sinks.of("C:\\logs/game.log"), expected);
    EXPECT_FALSE(kx_log_writer_running());
    EXPECT_FALSE(kx_log_config().initialised);
    console();
    kx_log_printf("M", KX_LOG_INFO, "direct");
    EXPECT_EQ(console(), "1970-01-01 00:00:00.000 INFO    M (main): direct\n");
    EXPECT_EQ(sinks.of("C:\\logs/game.log"), expected) << "outputs are closed by the stop";
}

// In synchronous mode the line is written and flushed on the calling thread. The text is there at
// once without settle, with one flush for this output.
TEST_F(LogWriter, SynchronousWritingWritesAndFlushesOnTheLoggingThread) {
    start(true);
    kx_log_set_output("game", "*", 0, KX_LOG_FORMAT_MODULE);
    settle();
    kx_log_printf("M", KX_LOG_INFO, "now");
    EXPECT_EQ(sinks.of("C:\\logs/game.log"), "M: now\n");
    std::lock_guard guard(sinks.lock);
    EXPECT_EQ(sinks.flushes["C:\\logs/game.log"], 1);
}

// The callback gets the module, text, level and thread, plus the seconds since the clock started
// (2.5) and those seconds added to base_time (1002.5). The line it logs itself reaches the console
// but not the callback, and "second" is not seen after removal. base_time is reset for later
// tests.
TEST_F(LogWriter, CallbacksSeeEveryMessageButNotTheirOwn) {
    struct Seen {
        std::vector<std::string> lines;
    } seen;
    auto callback = [](const KxLogMessageView& m, void* user) {
        auto* s = static_cast<Seen*>(user);
        char line[256];
        std::snprintf(line, sizeof line, "%s|%s|%u|%s|%.3f|%.3f", m.module, m.text, m.level, m.thread, m.seconds,
                      m.wall_seconds);
        s->lines.push_back(line);
        kx_log_printf("CB", KX_LOG_INFO, "from the callback");
    };
    kx_log_config().base_time = 1000;
    kx_clock_seconds();  // the clock starts here
    start(true);
    kx_log_add_callback(callback, &seen);
    advance_seconds(2.5);
    kx_log_printf("M", KX_LOG_WARNING, "first");
    kx_log_remove_callback(callback, &seen);
    kx_log_printf("M", KX_LOG_WARNING, "second");
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"M|first|16|main|2.500|1002.500"}));
    EXPECT_THAT(console(), HasSubstr("CB (main): from the callback"));
    kx_log_config().base_time = 0;
}

TEST_F(LogWriter, AsynchronousMessagesReachCallbacksOnTheWriter) {
    static std::vector<std::string> threads;
    start();
    // The lambda captures nothing, so it records into a static vector.
    kx_log_add_callback([](const KxLogMessageView& m, void*) { threads.push_back(m.thread); }, nullptr);
    kx_log_printf("M", KX_LOG_INFO, "queued");
    settle();
    // The callback runs on the writer thread, yet the thread name it sees is that of the logging
    // thread.
    EXPECT_EQ(threads, (std::vector<std::string>{"main"})) << "the message keeps the thread that logged it";
}

TEST_F(LogWriter, SecondStartIsRefused) {
    start();
    EXPECT_FALSE(kx_log_start_writer(KxLogWriterSettings{}));
}

// Real files: the output appends, a backup moves the file aside under a dated name and keeps the newest backups
// within the limits.
class LogBackup : public LogWriter {
protected:
    // Calls LogCapture::SetUp directly, skipping the memory sink opener, so outputs write real
    // files. The fixed base_time gives backup names dated 20231114-221320.
    void SetUp() override {
        LogCapture::SetUp();
        kx_log_config().base_time = 1700000000;  // 2023-11-14 22:13:20 UTC
    }
    void TearDown() override {
        LogWriter::TearDown();
        kx_log_config().base_time = 0;
    }
    void start_in_drive() {
        KxLogWriterSettings settings;
        std::string folder = drive.path("logs");
        settings.folder = folder.c_str();
        ASSERT_TRUE(kx_log_start_writer(settings));
    }
    // A file that cannot be opened reads as "<missing>", so it never compares equal to an empty
    // file.
    std::string read(const std::string& relative) {
        std::ifstream in(drive.posix(relative), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return in ? content.str() : "<missing>";
    }
    bool present(const std::string& relative) { return std::ifstream(drive.posix(relative)).good(); }

    win32stub::testing::TempDrive drive;
};

// The backup renames the file, which holds the old text and the appended line, to a name stamped
// with date and time. The next line starts a new file.
TEST_F(LogBackup, OutputAppendsAndBackupStartsANewFile) {
    drive.write("logs/app.log", "old\n");
    start_in_drive();
    kx_log_set_output("app", "*", 0, KX_LOG_FORMAT_MODULE);
    kx_log_printf("M", KX_LOG_INFO, "first");
    kx_log_backup("app");
    kx_log_printf("M", KX_LOG_INFO, "second");
    settle();
    EXPECT_EQ(read("logs/app-20231114-221320.log"), "old\nM: first\n");
    EXPECT_EQ(read("logs/app.log"), "M: second\n");

    // A backup in the same second gets "-1" added to its stamped name.
    kx_log_backup("app");  // the same second: a numbered name
    kx_log_printf("M", KX_LOG_INFO, "third");
    settle();
    EXPECT_EQ(read("logs/app-20231114-221320-1.log"), "M: second\n");
    EXPECT_EQ(read("logs/app.log"), "M: third\n");
}

// An empty file is left in place and not renamed, and a missing file makes no backup.
TEST_F(LogBackup, EmptyOrMissingFileMakesNoBackup) {
    drive.write("logs/empty.log", "");
    start_in_drive();
    kx_log_backup("empty");
    kx_log_backup("missing");
    settle();
    EXPECT_TRUE(present("logs/empty.log"));
    EXPECT_FALSE(present("logs/empty-20231114-221320.log"));
    EXPECT_FALSE(present("logs/missing-20231114-221320.log"));
}

// The limits are 28 bytes and 7 days. The 8-byte current file and the 10-byte backups from 12
// hours and a day and a half fit in exactly 28. The 13-day one goes by age. Files that do not
// match the "app-<date>-<time>" form, or that belong to another log, are never touched.
TEST_F(LogBackup, OldestBackupsBeyondTheAgeOrTotalSizeAreDeleted) {
    drive.write("logs/app.log", "current\n");                  // 8 bytes, becomes the newest backup
    drive.write("logs/app-20231114-100000.log", "0123456789");  // 12 hours old
    drive.write("logs/app-20231113-100000.log", "0123456789");  // a day and a half
    drive.write("logs/app-20231101-100000.log", "x");           // 13 days: too old
    drive.write("logs/app-notes.log", "not a backup");
    drive.write("logs/other-20231101-100000.log", "another log's");
    start_in_drive();
    kx_log_backup("app", {8 + 10 + 10, 7 * 86400});
    settle();
    EXPECT_EQ(read("logs/app-20231114-221320.log"), "current\n");
    EXPECT_TRUE(present("logs/app-20231114-100000.log"));
    EXPECT_TRUE(present("logs/app-20231113-100000.log"));
    EXPECT_FALSE(present("logs/app-20231101-100000.log"));
    EXPECT_TRUE(present("logs/app-notes.log"));
    EXPECT_TRUE(present("logs/other-20231101-100000.log"));

    drive.write("logs/app.log", "again\n");
    advance_seconds(1);
    // 6 + 8 + 10 = 24 bytes keeps the new backup, the previous one and the 12-hour one. The oldest
    // 10-byte backup no longer fits and is deleted.
    kx_log_backup("app", {6 + 8 + 10, 7 * 86400});  // room for the two newest and one of 10 bytes
    settle();
    EXPECT_TRUE(present("logs/app-20231114-221321.log"));
    EXPECT_TRUE(present("logs/app-20231114-221320.log"));
    EXPECT_TRUE(present("logs/app-20231114-100000.log"));
    EXPECT_FALSE(present("logs/app-20231113-100000.log"));
}

// With current_file set, a backup without a name moves that file aside, and no new tool.log is
// left behind.
TEST_F(LogBackup, WithoutANameTheCurrentLogFileIsBackedUp) {
    drive.write("logs/tool.log", "run 1\n");
    KxLogWriterSettings settings;
    std::string folder = drive.path("logs"), current = drive.path("logs\\tool.log");
    settings.folder = folder.c_str();
    settings.current_file = current.c_str();
    ASSERT_TRUE(kx_log_start_writer(settings));
    kx_log_backup(nullptr);
    settle();
    EXPECT_EQ(read("logs/tool-20231114-221320.log"), "run 1\n");
    EXPECT_FALSE(present("logs/tool.log"));
}

// The writer is still running when the process exits: what is logged up to the end reaches the file, and
// nothing is written into log state that is already gone.
TEST(LogWriterExit, MessagesUpToTheExitReachTheOutput) {
    win32stub::testing::TempDrive drive;
    drive.write("logs/keep", "");
    // The child starts the writer, logs, and registers a handler that logs again at exit, then
    // exits 0. The file the parent reads afterwards must hold both lines, the one logged during
    // exit included.
    EXPECT_EXIT(
        {
            KxLogWriterSettings settings;
            std::string folder = drive.path("logs");
            settings.folder = folder.c_str();
            kx_log_start_writer(settings);
            kx_log_set_output("exit", "*", 0, KX_LOG_FORMAT_MODULE);
            kx_log_printf("M", KX_LOG_INFO, "before exit");
            std::atexit([] { kx_log_printf("M", KX_LOG_INFO, "at exit"); });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    std::ifstream in(drive.posix("logs/exit.log"));
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "M: before exit\nM: at exit\n");
}
