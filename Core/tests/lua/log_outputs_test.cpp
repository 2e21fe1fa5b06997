/*
 * Tests for the Lua log functions `log.set_output`, `log.set_output_rules` and `log.backup`. Each
 * call only builds commands and pushes them onto the writer queue, so the tests pop them there and
 * check each field. `take_queued` drains the queue into `Entry` owners, which hand every command
 * back through `kx_log_discard_command`. The last test applies the commands itself with a sink
 * that writes to memory. That shows the TRACE lines a script's own output receives.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kx_log/commands.h"
#include "kx_log/file_outputs.h"
#include "kx_log/writer_queue.h"
#include "lua_fixture.h"

namespace {

// The plug-ins run no log writer, so the commands a script asks for wait in the writer queue, where these tests
// take them.
struct Discard {
    void operator()(KxLogEntry* entry) const { kx_log_discard_command(entry); }
};
using Entry = std::unique_ptr<KxLogEntry, Discard>;

class LogOutputs : public LuaFixture {
protected:
    // Draining after the base setup means each test sees only the commands its own scripts queue.
    void SetUp() override {
        LuaFixture::SetUp();
        take_queued();
    }
    // Pops until the queue returns null. Every command popped is owned by an `Entry`, so commands
    // a test does not look at are still discarded.
    static std::vector<Entry> take_queued() {
        std::vector<Entry> taken;
        while (KxLogEntry* entry = kx_log_queue_pop())
            taken.emplace_back(entry);
        return taken;
    }
    // Checks the command kind before the downcast, so a wrong command shows up as a failure naming
    // the kinds.
    static const KxLogSetOutputCommand& set_output(const Entry& entry) {
        EXPECT_EQ(entry->kind, KX_LOG_SET_OUTPUT);
        return static_cast<const KxLogSetOutputCommand&>(*entry);
    }
    static const KxLogBackupCommand& backup(const Entry& entry) {
        EXPECT_EQ(entry->kind, KX_LOG_BACKUP);
        return static_cast<const KxLogBackupCommand&>(*entry);
    }
};

TEST_F(LogOutputs, SetOutputQueuesOneRuleAndABackupOnlyWhenAsked) {
    // `select('#', ...)` is 0, so `set_output` returns no values. ERROR + WARNING gives mask 24
    // and `log.FULL` gives format 0x10F, both checked below.
    EXPECT_EQ(run("return select('#', log.set_output('game', 'Lua*', log.ERROR + log.WARNING, log.FULL))"), "0");
    auto queued = take_queued();
    ASSERT_EQ(queued.size(), 1u);
    const auto& command = set_output(queued[0]);
    EXPECT_EQ(command.log_name.view(), "game");
    EXPECT_EQ(command.format, 0x10Fu);
    ASSERT_EQ(command.rules.size(), 1u);
    EXPECT_EQ(command.rules[0].rule.flags, KX_LOG_RULE_MODULE | KX_LOG_RULE_LEVEL);
    EXPECT_STREQ(command.rules[0].rule.module, "Lua*");
    EXPECT_EQ(command.rules[0].rule.level_mask, 24u);

    // The backup bit is no line-format bit: it asks for a backup with the log table's limits.
    run("log.max_total_size_mbytes = 3 log.max_age_days = '9'");
    run("log.set_output('game', '', 0, log.MESSAGE + log.BACKUP)");
    queued = take_queued();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(set_output(queued[0]).format, 0u);
    // The name gets ".log" appended and a leading "/".
    EXPECT_EQ(backup(queued[1]).file_name.view(), "/game.log");
    // 3 MiB from `max_total_size_mbytes = 3`: 3 << 20 bytes.
    EXPECT_EQ(backup(queued[1]).max_total_size, 3u << 20);
    // 604800 seconds is 7 × 86400, the default seven days, because '9' is text.
    EXPECT_EQ(backup(queued[1]).max_age, 604800u);  // a text is no number

    // A missing format argument or a nil log name raises a Lua error.
    EXPECT_EQ(run("return pcall(log.set_output, 'game', 'Lua', 8)"),
              "false|bad argument #4 to '?' (number expected, got no value)");
    EXPECT_EQ(run("return pcall(log.set_output, 'game', nil, 8, 0)"),
              "false|bad argument #2 to '?' (string expected, got nil)");
    // Neither failed call queued a command.
    EXPECT_TRUE(take_queued().empty());
}

TEST_F(LogOutputs, SetOutputRulesBuildsUpToSixteenRulesFromTables) {
    // Rule 1 shows that an empty thread text still counts as a pattern. Rule 3 shows that a text
    // level and a number module are both ignored.
    run("log.set_output_rules('x', { {module = 'Core*'}, {thread = ''}, {level = log.INFO, module = '!Lua'},"
        "{level = 'high', module = 42} }, 0, log.TIME)");
    auto queued = take_queued();
    ASSERT_EQ(queued.size(), 1u);
    const auto& command = set_output(queued[0]);
    EXPECT_EQ(command.format, 1u);
    ASSERT_EQ(command.rules.size(), 4u);
    EXPECT_EQ(command.rules[0].rule.flags, KX_LOG_RULE_MODULE);
    EXPECT_STREQ(command.rules[0].rule.module, "Core*");
    EXPECT_EQ(command.rules[1].rule.flags, KX_LOG_RULE_THREAD);
    EXPECT_STREQ(command.rules[1].rule.thread, "");
    EXPECT_EQ(command.rules[2].rule.flags, KX_LOG_RULE_MODULE | KX_LOG_RULE_LEVEL);
    // The rule's own level is `log.INFO`, which gives 64 here. The call's mask of 0 adds nothing.
    EXPECT_EQ(command.rules[2].rule.level_mask, 64u);
    EXPECT_EQ(command.rules[3].rule.flags, 0u);  // neither a text pattern nor a number level

    // The first entry that is no table ends the list; a seventeenth table is ignored; patterns keep 127 bytes.
    run("local rules = {} for i = 1, 17 do rules[i] = {module = string.rep('m', 200)} end "
        "log.set_output_rules('many', rules, log.ERROR, log.FULL + log.BACKUP)"
        "log.set_output_rules('cut', { {level = 8}, 'stop', {level = 16} }, 0, 0)"
        "log.set_output_rules('none', 'not a table', 0, 0)");
    // There are four commands: the rules and the backup for 'many', then one each for 'cut' and
    // 'none'.
    queued = take_queued();
    ASSERT_EQ(queued.size(), 4u);
    // Seventeen tables were given, but only sixteen rules are kept.
    EXPECT_EQ(set_output(queued[0]).rules.size(), 16u);
    // The 200-byte pattern is cut to 127 bytes.
    EXPECT_EQ(std::string(set_output(queued[0]).rules[15].rule.module), std::string(127, 'm'));
    // `log.ERROR` is 8. It is added to every rule, even one that sets no level.
    EXPECT_EQ(set_output(queued[0]).rules[15].rule.level_mask, 8u);  // the call's mask is added
    // `log.FULL + log.BACKUP` keeps the same format as `log.FULL` alone. The backup bit is removed
    // and becomes the separate command checked next.
    EXPECT_EQ(set_output(queued[0]).format, 0x10Fu);
    EXPECT_EQ(backup(queued[1]).file_name.view(), "/many.log");
    EXPECT_EQ(set_output(queued[2]).rules.size(), 1u);
    // A rules argument that is not a table still queues a command, with no rules.
    EXPECT_EQ(set_output(queued[3]).rules.size(), 0u);
    EXPECT_EQ(run("return pcall(log.set_output_rules, 'x', {})"),
              "false|bad argument #3 to '?' (number expected, got no value)");
}

TEST_F(LogOutputs, BackupLimitsComeFromDefaultsTheLogTableAndTheSettings) {
    struct Case {
        const char* script;
        const char* file;
        std::uint64_t size;
        std::uint64_t age;
    };
    // The cases share one state, so a limit set on the log table in one case carries into the next
    // ones.
    const Case cases[] = {
        {"log.backup('app')", "/app.log", 0xA00000, 604800},
        {"log.backup('app.txt', {max_age_days = 2})", "/app.txt", 0xA00000, 2 * 86400},
        {"log.max_age_days = 1 log.backup('app', {max_total_size_mbytes = 5})", "/app.log", 5u << 20, 86400},
        {"log.backup('app', {max_age_days = 3, max_total_size_mbytes = {}})", "/app.log", 0xA00000, 3 * 86400},
        {"log.backup('app', 'not a table')", "/app.log", 0xA00000, 86400},  // the log table's age from above
    };
    // Case 4: a table for the size is ignored, so the default 0xA00000 (10 << 20) stays. Case 5: a
    // second argument that is not a table is ignored. The age then comes from `log.max_age_days =
    // 1`, set in case 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run(c.script), "");
        auto queued = take_queued();
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(backup(queued[0]).file_name.view(), c.file);
        EXPECT_EQ(backup(queued[0]).max_total_size, c.size);
        EXPECT_EQ(backup(queued[0]).max_age, c.age);
    }
    EXPECT_EQ(run("return pcall(log.backup)"), "false|bad argument #1 to '?' (string expected, got no value)");
}

// A sink that appends every write to a string the test owns.
class MemorySink : public IKxLogSink {
public:
    explicit MemorySink(std::string& out) : out(out) {}
    void write(const char* text, std::size_t length) override { out.append(text, length); }
    void flush() override {}
    std::string& out;
};

// What the log's writer would do with the commands: an output a script opens receives the lines it asked for,
// here the TRACE lines of states that no console shows.
TEST_F(LogOutputs, AnOutputAScriptOpensReceivesTheStatesTraceLines) {
    std::string lines;
    // The opener captures the local `lines` by reference, so it is cleared before the test ends.
    kx_log_set_sink_opener([&lines](const char*) { return std::make_unique<MemorySink>(lines); });
    run("log.set_output('trace', '*', log.TRACE, log.LEVEL + log.MODULE)");
    // The commands are applied here in place of the log writer. Ownership moves from the `Entry`
    // into the apply call.
    for (Entry& entry : take_queued()) {
        ASSERT_EQ(entry->kind, KX_LOG_SET_OUTPUT);
        auto* command = static_cast<KxLogSetOutputCommand*>(entry.release());
        kx_log_apply_set_output(std::unique_ptr<KxLogSetOutputCommand>(command));
    }

    // A second state yields the three TRACE lines: its creation, a failed load and its deletion.
    lua_State* other = kx_lua_newstate("other");
    EXPECT_EQ(lua_loadfile(other, "missing.lua"), LUA_ERRFILE);
    kx_lua_close(other);
    // Outputs are closed before `lines` is compared, so everything written has reached the sink.
    kx_log_close_outputs();
    kx_log_set_sink_opener(nullptr);
    char state[32];  // the log's pointer form: 16 hexadecimal digits
    // The state's address is formatted as the log formats pointers, zero-padded to 16 hex digits.
    std::snprintf(state, sizeof state, "%016llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(other)));
    EXPECT_EQ(lines, "TRACE   LUA: Created state \"other\" - " + std::string(state) + "\n"
                     "TRACE   lua_loadfile: other: missing.lua\n"
                     "TRACE   LUA: Deleted state \"other\" - " + state + "\n");
}

}  // namespace
