/*
 * Tests logging without a writer. kx_log_printf and kx_log_write build one line, stamped with date
 * and time, padded level name, module and thread, and send it to the console and the debugger that
 * the LogCapture fixture captures. The date comes from the clock plus kx_log_config().base_time,
 * so with both at zero it reads 1970-01-01 00:00:00.000. The tests cover terminal colours, the
 * alert box loop, length limits, thread names, and the single shared record, which loses messages
 * logged while it is in use. They also cover the initialisation filter, the debugger-only switch,
 * and the record helpers for filling a header, formatting a line and naming levels.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "kx/clock.h"
#include "kx_log/config.h"
#include "kx_log/log.h"
#include "kx_log/record.h"
#include "log_capture.h"
#include "win32/message_box.h"
#include "win32/testing/message_box.h"

namespace {

class Log : public LogCapture {};
class LogRecord : public LogCapture {};

// Widens each byte to one UTF-16 unit, which is right only for ASCII text, to compare with what
// the debugger received.
std::u16string widen_ascii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Logs one line of each level on a terminal; counts (and tells on the error stream) the lines not coloured as
// their level asks.
int lines_not_coloured_by_level() {
    win32stub::testing::set_console_is_terminal(1);
    struct Case {
        std::uint32_t level;
        const char* name;
        const char* colour;
    };
    // Each line is wrapped in an ANSI colour sequence and a reset. With the reliable bit, DEBUG
    // and ERROR take the plain white of INFO, and an unknown level such as 1024 is named UNKNOWN.
    const Case cases[] = {
        {KX_LOG_ALERT, "ALERT  ", "\x1b[35m"},
        {KX_LOG_ERROR, "ERROR  ", "\x1b[91m"},
        {KX_LOG_WARNING, "WARNING", "\x1b[93m"},
        {KX_LOG_ERROR_ONCE, "ERROR_ONCE", "\x1b[95m"},
        {KX_LOG_INFO, "INFO   ", "\x1b[97m"},
        {KX_LOG_DEBUG, "DEBUG  ", "\x1b[0m"},
        {KX_LOG_DEBUG | KX_LOG_RELIABLE, "DEBUG  ", "\x1b[97m"},
        {KX_LOG_ERROR | KX_LOG_RELIABLE, "ERROR  ", "\x1b[97m"},
        {1024, "UNKNOWN", "\x1b[97m"},
    };
    int wrong = 0;
    for (const Case& c : cases) {
        kx_log_printf("M", c.level, "x");
        std::string expected =
            std::string(c.colour) + "1970-01-01 00:00:00.000 " + c.name + " M (main): x\n" + "\x1b[0m";
        // Taking the output empties it, so each case is compared on its own.
        if (win32stub::testing::take_console_output() != expected) {
            std::fprintf(stderr, "level %u is not shown as %s\n", c.level, expected.c_str());
            ++wrong;
        }
    }
    return wrong;
}

}  // namespace

TEST_F(Log, LineGoesToConsoleAndDebuggerStampedWithClockLevelModuleAndThread) {
    // Starts the test clock, so the 5.25 s advance shows as 00:00:05.250.
    kx_clock_seconds();
    advance_seconds(5.25);
    // "%%" formats to a single "%".
    kx_log_printf("KXCORESTATIC", KX_LOG_ERROR, "Disk %s: %d%%", "full", 3);
    const std::string line = "1970-01-01 00:00:05.250 ERROR   KXCORESTATIC (main): Disk full: 3%\n";
    EXPECT_EQ(console(), line);
    EXPECT_EQ(debugger(), widen_ascii(line));
}

TEST_F(Log, WriteCopiesTheTextWithoutFormatting) {
    // Write does no formatting, so "%s" stays literal. A null module or text is shown as "<NULL>".
    kx_log_write("Lua", KX_LOG_INFO, "100%s done");
    kx_log_write(nullptr, KX_LOG_WARNING, nullptr);
    EXPECT_EQ(console(),
              "1970-01-01 00:00:00.000 INFO    Lua (main): 100%s done\n"
              "1970-01-01 00:00:00.000 WARNING <NULL> (main): <NULL>\n");
}

TEST_F(Log, TraceReachesNeitherDebuggerNorConsole) {
    kx_log_printf("M", KX_LOG_TRACE, "hidden");
    // Trace is hidden even with the reliable bit.
    kx_log_printf("M", KX_LOG_TRACE | KX_LOG_RELIABLE, "hidden");
    EXPECT_EQ(console(), "");
    EXPECT_EQ(debugger(), u"");
}

// The console is looked at once, on the first line of a process: a fresh one is started to see a terminal.
TEST_F(Log, OnATerminalLinesAreColouredByTheFullLevel) {
    // The threadsafe style runs the death-test body in a newly started process, so the console is
    // looked at there for the first time.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(lines_not_coloured_by_level()), testing::ExitedWithCode(0), "");
}

TEST_F(Log, AlertOpensTheBoxUntilTheUserChoosesIgnore) {
    // The box is shown for each alert until the user answers Ignore. After the three scripted
    // answers no box opens for alerts 3 and 4, yet all five lines reach the console. The caption
    // is the padded level name and the box has no owner.
    win32stub::testing::script_message_box_answers({IDABORT, IDRETRY, IDIGNORE});
    for (int i = 0; i < 5; ++i)
        kx_log_printf("M", KX_LOG_ALERT, "alert %d", i);
    auto boxes = win32stub::testing::take_message_boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, u"alert 2");
    EXPECT_EQ(boxes[2].caption, u"ALERT  ");
    EXPECT_EQ(boxes[2].owner, nullptr);
    const std::string console_text = console();
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(console_text.find("ALERT   M (main): alert " + std::to_string(i) + "\n"), std::string::npos);
    kx_log_printf("M", KX_LOG_ERROR, "errors never open a box");
    EXPECT_TRUE(win32stub::testing::take_message_boxes().empty());
}

TEST_F(Log, LongTextsGrowTheRecordAndLinesStopAt65535Characters) {
    const std::string medium(1000, 'm');
    kx_log_printf("M", KX_LOG_INFO, "%s", medium.c_str());
    EXPECT_EQ(console(), "1970-01-01 00:00:00.000 INFO    M (main): " + medium + "\n");
    // Drains the debugger capture so it does not build up across the steps.
    debugger();

    // Longer than any other message of the tests: the record grows once and keeps its room.
    const std::string longest(150000, 'l');
    // The second 150000-character message reuses the grown record, so the counter rises by one
    // only. Each line stops at 65535 characters, and two lines give 131070.
    std::uint32_t grown = kx_log_config().grown_messages.load();
    kx_log_printf("M", KX_LOG_INFO, "%s", longest.c_str());
    kx_log_printf("M", KX_LOG_INFO, "%s", longest.c_str());
    EXPECT_EQ(kx_log_config().grown_messages.load(), grown + 1);
    EXPECT_EQ(console().size(), 2 * 65535u);
    debugger();

    const std::string huge(70000, 'h');
    kx_log_write("M", KX_LOG_INFO, huge.c_str());
    const std::string line = console();
    // The cut keeps the final newline: the 70000-character text ends in 'h' just before it.
    ASSERT_EQ(line.size(), 65535u);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line[line.size() - 2], 'h');
    EXPECT_EQ(debugger().size(), 65535u);
}

TEST_F(Log, ModuleNamesAreCutTo64Characters) {
    const std::string module(70, 'M');
    kx_log_printf(module.c_str(), KX_LOG_INFO, "x");
    EXPECT_EQ(console(), "1970-01-01 00:00:00.000 INFO    " + module.substr(0, 64) + " (main): x\n");
}

// With no description the thread shows as its decimal id.
TEST_F(Log, ThreadWithoutDescriptionIsNamedByItsId) {
    std::string line;
    DWORD id = 0;
    std::thread worker([&] {
        id = GetCurrentThreadId();
        kx_log_printf("M", KX_LOG_INFO, "x");
    });
    worker.join();
    EXPECT_EQ(console(), "1970-01-01 00:00:00.000 INFO    M (" + std::to_string(id) + "): x\n");
}

TEST_F(Log, LongThreadDescriptionsAreCutTo64Characters) {
    std::thread worker([] {
        const std::u16string description = u"\u00e9" + std::u16string(199, u'w');  // 201 UTF-8 bytes
        SetThreadDescription(GetCurrentThread(), description.c_str());
        kx_log_printf("M", KX_LOG_INFO, "x");
    });
    worker.join();
    // The cut counts UTF-8 bytes: 2 for "é" plus 62 'w' make 64.
    EXPECT_EQ(console(), "1970-01-01 00:00:00.000 INFO    M (\xc3\xa9" + std::string(62, 'w') + "): x\n");
}

// The alert callback holds the main thread while the record is in use. The other thread logs
// "lost" meanwhile, and that line never appears. Static atomics are needed because the callback
// and the thread lambda capture nothing.
TEST_F(Log, MessageFromAnotherThreadWhileOneIsBeingWrittenIsLost) {
    static std::atomic<bool> in_box{false};
    static std::atomic<bool> other_done{false};
    kx_log_config().alert_callback = [](const char*, const char*) {
        in_box = true;
        while (!other_done) std::this_thread::yield();
        return 0;
    };
    std::thread other([] {
        while (!in_box) std::this_thread::yield();
        kx_log_printf("M", KX_LOG_INFO, "lost");
        other_done = true;
    });
    kx_log_printf("M", KX_LOG_ALERT, "kept");
    other.join();
    EXPECT_EQ(console(), "1970-01-01 00:00:00.000 ALERT   M (main): kept\n");
}

// The nested printf finds the record taken, so the callback receives "...message is too long..."
// in place of its text, while the nested write passes its own text. The nested alerts reach the
// callback before the outer one, but only the outer line reaches the console. std::exchange limits
// the nesting to one level.
TEST_F(Log, AlertWithoutRecordStillCallsTheCallback) {
    static std::string seen;
    static bool nested = false;
    kx_log_config().alert_callback = [](const char* text, const char* level) {
        if (!std::exchange(nested, true)) {
            // Logged while the first alert holds the record.
            kx_log_printf("M", KX_LOG_ALERT, "inner %d", 1);
            kx_log_write("M", KX_LOG_ALERT, "inner write");
        }
        seen += std::string(text) + "|" + level + ";";
        return 0;
    };
    kx_log_printf("M", KX_LOG_ALERT, "outer");
    EXPECT_EQ(seen, "...message is too long...|ALERT  ;inner write|ALERT  ;outer|ALERT  ;");
    EXPECT_EQ(console(), "1970-01-01 00:00:00.000 ALERT   M (main): outer\n");
}

// Until initialised is set every level is shown. After it, debug lines are dropped unless
// debug_enabled is also set.
TEST_F(Log, FilterAppliesOnlyOnceInitialised) {
    kx_log_printf("M", KX_LOG_DEBUG, "shown");
    kx_log_config().initialised = true;
    kx_log_printf("M", KX_LOG_DEBUG, "dropped");
    kx_log_config().debug_enabled = true;
    kx_log_printf("M", KX_LOG_DEBUG, "enabled");
    EXPECT_EQ(console(),
              "1970-01-01 00:00:00.000 DEBUG   M (main): shown\n"
              "1970-01-01 00:00:00.000 DEBUG   M (main): enabled\n");
}

TEST_F(Log, DebuggerOnlySwitchKeepsTheConsoleQuiet) {
    kx_log_config().debugger_only = true;
    kx_log_printf("M", KX_LOG_INFO, "x");
    EXPECT_EQ(console(), "");
    EXPECT_EQ(debugger(), u"1970-01-01 00:00:00.000 INFO    M (main): x\n");
}

// Without allowing long texts, the header is cut to 254 characters, and an exact 254 is kept
// whole. Allowing them keeps all 300. The thread name comes from the thread that fills the header,
// here "filler".
TEST_F(LogRecord, FillHeaderCutsShortTextsUnlessLongOnesAreAllowed) {
    KxLogRecord record;
    const std::string text(300, 't');
    std::thread filler([&] {
        SetThreadDescription(GetCurrentThread(), u"filler");
        kx_log_fill_header(record, 1.5, "Mod", KX_LOG_INFO, text.c_str(), false);
    });
    filler.join();
    EXPECT_EQ(record.text.size(), 254u);
    EXPECT_STREQ(record.thread.text, "filler");
    EXPECT_EQ(record.module.length, 3u);
    EXPECT_EQ(record.time, 1.5);

    kx_log_fill_header(record, 1.5, "Mod", KX_LOG_INFO, std::string(254, 't').c_str(), false);
    EXPECT_EQ(record.text.size(), 254u);
    kx_log_fill_header(record, 1.5, "Mod", KX_LOG_INFO, text.c_str(), true);
    EXPECT_EQ(record.text.size(), 300u);
}

TEST_F(LogRecord, FormatBits) {
    KxLogRecord record;
    record.time = 5.25;
    record.level = KX_LOG_WARNING;
    std::strcpy(record.module.text, "MOD");
    std::strcpy(record.thread.text, "T1");
    // The text carries its own newline, and the formatted line does not add another.
    record.text.assign("hello\n", 6);

    struct Case {
        std::uint32_t format;
        const char* line;
    };
    // The cases show 0x02 adding the level, 0x04 the module, 0x08 the thread in parentheses, and
    // 0x80 the seconds alone, right-aligned. With no callback set, 0x200 adds nothing.
    const Case cases[] = {
        {0x10F, "1970-01-01 00:00:05.250 WARNING MOD (T1): hello\n"},
        {0x80, "    5.250: hello\n"},
        {0x02, "WARNING: hello\n"},
        {0x04 | 0x08, "MOD (T1): hello\n"},
        {0x08, "(T1): hello\n"},
        {0x00, "hello\n"},
        {0x200, "hello\n"},  // no extra-field callback
    };
    KxLogLine line;
    for (const Case& c : cases) {
        std::size_t n = kx_log_format_line(line, c.format, record);
        EXPECT_EQ(std::string(line.text, n), c.line) << c.format;
    }

    // 86400 + 3600 s shifts the stamp by one day and one hour, so time 5.25 prints as 1970-01-02
    // 01:00:05.250.
    kx_log_config().base_time = 86400 + 3600;
    // Writes "[x]" only when at least 3 bytes are free and returns how many it wrote. The line
    // adds the space after it.
    kx_log_config().extra_field = [](char* out, std::size_t room, const KxLogRecord&) -> std::size_t {
        return room >= 3 ? (std::memcpy(out, "[x]", 3), 3) : 0;
    };
    std::size_t n = kx_log_format_line(line, 0x201 | 0x02, record);
    EXPECT_EQ(std::string(line.text, n), "1970-01-02 01:00:05.250 [x] WARNING: hello\n");
}

// Names are padded to seven characters, while ERROR_ONCE is longer. The reliable bit is ignored,
// and a combination of levels or 0 is UNKNOWN.
TEST_F(LogRecord, LevelNames) {
    EXPECT_STREQ(kx_log_level_name(KX_LOG_ALERT), "ALERT  ");
    EXPECT_STREQ(kx_log_level_name(KX_LOG_ERROR_ONCE | KX_LOG_RELIABLE), "ERROR_ONCE");
    EXPECT_STREQ(kx_log_level_name(KX_LOG_TRACE), "TRACE  ");
    EXPECT_STREQ(kx_log_level_name(KX_LOG_ERROR | KX_LOG_WARNING), "UNKNOWN");
    EXPECT_STREQ(kx_log_level_name(0), "UNKNOWN");
}
