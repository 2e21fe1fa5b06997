/*
 * Tests that the logging calls turn their arguments into commands on the writer queue: set-output
 * rules, the one-rule set-output shortcut and backups. take_queued pops every pending command into
 * owning pointers, so each test sees exactly what its own calls pushed. The queue, the set-output
 * counter and the log folder are process-wide, so the fixture resets them before each test. The
 * checks cover how rules are parsed and merged with the call's level mask, which argument errors
 * are reported, how backup names and default limits are built, and that pops come out in push
 * order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assert_capture.h"
#include "kx_log/commands.h"
#include "kx_log/log.h"
#include "kx_log/log_flush.h"
#include "kx_log/output.h"
#include "kx_log/writer_queue.h"

// Without a running writer the commands stay in the queue, where these tests take them.
namespace {

// Deleter for popped entries: each command goes back through kx_log_discard_command instead of
// delete, even when an ASSERT ends a test early.
struct Discard {
    void operator()(KxLogEntry* entry) const { kx_log_discard_command(entry); }
};
using Entry = std::unique_ptr<KxLogEntry, Discard>;

// Pops until the queue answers null, so the vector holds the commands in push order. Calling it
// and dropping the result discards everything pending.
std::vector<Entry> take_queued() {
    std::vector<Entry> taken;
    while (KxLogEntry* entry = kx_log_queue_pop())
        taken.emplace_back(entry);
    return taken;
}

// snprintf with "%s" copies at most sizeof - 1 characters and always terminates, so an overlong
// pattern is cut rather than overflowing the fixed arrays.
kx_log_output_rule make_rule(std::uint32_t flags, const char* module, std::uint32_t mask, const char* thread = "") {
    kx_log_output_rule r{};
    r.flags = flags;
    std::snprintf(r.module, sizeof r.module, "%s", module);
    r.level_mask = mask;
    std::snprintf(r.thread, sizeof r.thread, "%s", thread);
    return r;
}

// Checks the kind tag before the unchecked static_cast to the set-output command.
const KxLogSetOutputCommand& as_set_output(const Entry& entry) {
    EXPECT_EQ(entry->kind, KX_LOG_SET_OUTPUT);
    return static_cast<const KxLogSetOutputCommand&>(*entry);
}

class LogOutputCommands : public ::testing::Test {
protected:
    // Drains leftovers from earlier tests and sets an empty folder, so backup names in the tests
    // start from "/".
    void SetUp() override {
        forget_failed_assertions();
        take_queued();
        kx_log_set_folder("", "");
    }
};

}  // namespace

// The call's mask KX_LOG_ERROR is merged into every rule. The first rule gains the level flag with
// mask ERROR. The second already had INFO and ends with INFO | ERROR. The command's own mask is
// the union of its rules, INFO | ERROR. The format 0x10F is carried through unchanged, and the
// counter rises by one for the accepted call.
TEST_F(LogOutputCommands, SetOutputRulesQueuesParsedRulesWithTheCallsLevelMask) {
    kx_log_output_rule rules[] = {
        make_rule(KX_LOG_RULE_MODULE, "!Lua*", 0),
        make_rule(KX_LOG_RULE_MODULE | KX_LOG_RULE_THREAD | KX_LOG_RULE_LEVEL, "Core", KX_LOG_INFO, "work*"),
    };
    std::uint32_t before = kx_log_set_output_count();
    kx_log_set_output_rules("game", 2, rules, KX_LOG_ERROR, 0x10F);
    EXPECT_EQ(kx_log_set_output_count(), before + 1);

    auto queued = take_queued();
    ASSERT_EQ(queued.size(), 1u);
    const auto& command = as_set_output(queued[0]);
    EXPECT_EQ(command.log_name.view(), "game");
    EXPECT_EQ(command.format, 0x10Fu);
    ASSERT_EQ(command.rules.size(), 2u);
    const KxLogStoredRule& first = command.rules[0];
    EXPECT_EQ(first.rule.flags, KX_LOG_RULE_MODULE | KX_LOG_RULE_LEVEL);
    EXPECT_EQ(first.rule.level_mask, KX_LOG_ERROR);
    // The parsed patterns are kept as offsets: "!Lua*" and "work*" both give prefix 1 and length
    // 4, and only the one starting with "!" has skip 1.
    EXPECT_EQ(first.module.prefix, 1u);
    EXPECT_EQ(first.module.length, 4u);
    EXPECT_EQ(first.module.skip, 1u);
    const KxLogStoredRule& second = command.rules[1];
    EXPECT_EQ(second.rule.level_mask, KX_LOG_INFO | KX_LOG_ERROR);
    EXPECT_EQ(second.thread.prefix, 1u);
    EXPECT_EQ(second.thread.length, 4u);
    EXPECT_EQ(command.level_mask, KX_LOG_INFO | KX_LOG_ERROR);
    EXPECT_TRUE(failed_assertions().empty());
}

// With a call mask of 0 the rule is left as given, with no level flag, and the command's mask
// stays 0.
TEST_F(LogOutputCommands, WithoutACallMaskRulesKeepTheirOwnLevels) {
    kx_log_output_rule rules[] = {make_rule(KX_LOG_RULE_MODULE, "*", 0)};
    kx_log_set_output_rules("game", 1, rules, 0, 0);
    auto queued = take_queued();
    ASSERT_EQ(queued.size(), 1u);
    const auto& command = as_set_output(queued[0]);
    EXPECT_EQ(command.rules[0].rule.flags, KX_LOG_RULE_MODULE);
    EXPECT_EQ(command.level_mask, 0u);
}

// Each case expects its own reports. A null name fails both the argument check and the empty-name
// check. "" fails only the empty-name check, whose condition text is "0". A named call with 2
// rules and no array fails only the argument check. No case queues a command or moves the counter.
TEST_F(LogOutputCommands, InvalidArgumentsAreReportedAndQueueNothing) {
    const std::string invalid = "logname && (num_rules == 0 || rules != nullptr)";
    const FailedAssertion invalid_args{invalid, "kx_log_set_output_rules: invalid args."};
    const FailedAssertion empty_name{"0",
                                     "kx_log_set_output_rules: logname is empty! See on the stack who's doing this."};
    struct Case {
        const char* logname;
        std::uint32_t num_rules;
        bool with_rules;
        std::vector<FailedAssertion> expected;
    } cases[] = {
        {nullptr, 0, false, {invalid_args, empty_name}},
        {nullptr, 1, true, {invalid_args, empty_name}},
        {"", 0, false, {empty_name}},
        {"game", 2, false, {invalid_args}},
    };
    // Only this rule's address is used, to tell a present array from a null one.
    kx_log_output_rule rule = make_rule(0, "", 0);
    for (const auto& c : cases) {
        forget_failed_assertions();
        std::uint32_t before = kx_log_set_output_count();
        kx_log_set_output_rules(c.logname, c.num_rules, c.with_rules ? &rule : nullptr, 0, 0);
        EXPECT_EQ(failed_assertions(), c.expected) << (c.logname ? c.logname : "(null)") << " " << c.num_rules;
        EXPECT_TRUE(take_queued().empty());
        EXPECT_EQ(kx_log_set_output_count(), before);
    }
}

// kx_log_set_output makes at most one rule. A non-empty module sets the module flag, a non-zero
// mask sets the level flag, and an empty module counts as no module. A call with no module, no
// mask and no format queues a command with no rules, while a format alone still gives one rule
// without flags. A 200-character module is cut to 127.
TEST_F(LogOutputCommands, SetOutputBuildsOneRuleFromWhatIsGiven) {
    const std::string long_module(200, 'm');
    struct Case {
        const char* module;
        std::uint32_t mask;
        std::uint32_t format;
        std::size_t rules;
        std::uint32_t flags;
        std::string pattern;
    } cases[] = {
        {"Lua*", 0, 0x0F, 1, KX_LOG_RULE_MODULE, "Lua*"},
        {nullptr, KX_LOG_ERROR, 0, 1, KX_LOG_RULE_LEVEL, ""},
        {"", KX_LOG_ERROR, 0x0F, 1, KX_LOG_RULE_LEVEL, ""},
        {"", 0, 0x0F, 1, 0, ""},
        {long_module.c_str(), KX_LOG_INFO, 0, 1, KX_LOG_RULE_MODULE | KX_LOG_RULE_LEVEL, std::string(127, 'm')},
        {nullptr, 0, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        kx_log_set_output("game", c.module, c.mask, c.format);
        auto queued = take_queued();
        ASSERT_EQ(queued.size(), 1u);
        const auto& command = as_set_output(queued[0]);
        SCOPED_TRACE(c.pattern + " " + std::to_string(c.mask));
        EXPECT_EQ(command.format, c.format);
        ASSERT_EQ(command.rules.size(), c.rules);
        if (c.rules) {
            EXPECT_EQ(command.rules[0].rule.flags, c.flags);
            EXPECT_EQ(command.rules[0].rule.module, c.pattern);
            EXPECT_EQ(command.rules[0].rule.level_mask, c.mask);
        }
    }
}

// A backup is named folder + "/" + name, with ".log" added unless the name already has one.
// ".hidden" still gets ".log". A null or empty name falls back to the current file, and with that
// empty too the name is empty. The whole name stops at 256 characters ("C:/" plus 253), and then
// no extension is added.
TEST_F(LogOutputCommands, BackupNamesFollowTheLogFolder) {
    const std::string long_name(300, 'n');
    struct Case {
        const char* folder;
        const char* current;
        const char* logname;
        std::string expected;
    } cases[] = {
        {"", "", "app", "/app.log"},
        {"", "", "app.txt", "/app.txt"},
        {"", "", ".hidden", "/.hidden.log"},
        {"C:\\logs", "C:\\logs\\tool.log", "app", "C:\\logs/app.log"},
        {"C:\\logs", "C:\\logs\\tool.log", nullptr, "C:\\logs\\tool.log"},
        {"C:\\logs", "C:\\logs\\tool.log", "", "C:\\logs\\tool.log"},
        {"", "", "", ""},
        {"C:", "", long_name.c_str(), "C:/" + std::string(253, 'n')},
    };
    for (const auto& c : cases) {
        // The folder and current file set here are the ones the next kx_log_backup builds its name
        // from.
        kx_log_set_folder(c.folder, c.current);
        kx_log_backup(c.logname);
        auto queued = take_queued();
        ASSERT_EQ(queued.size(), 1u);
        ASSERT_EQ(queued[0]->kind, KX_LOG_BACKUP);
        const auto& command = static_cast<const KxLogBackupCommand&>(*queued[0]);
        EXPECT_EQ(command.file_name.view(), c.expected) << (c.logname ? c.logname : "(null)");
    }
}

// The limits go in as {max_total_size, max_age}. Without them a backup carries 10 MiB, 10485760
// bytes, and seven days in seconds, 604800.
TEST_F(LogOutputCommands, BackupCarriesItsLimitsWithTenMegabytesAndSevenDaysByDefault) {
    kx_log_backup("app");
    kx_log_backup("app", {1234, 60});
    auto queued = take_queued();
    ASSERT_EQ(queued.size(), 2u);
    const auto& by_default = static_cast<const KxLogBackupCommand&>(*queued[0]);
    EXPECT_EQ(by_default.max_total_size, 10u * 1024 * 1024);
    EXPECT_EQ(by_default.max_age, 7u * 24 * 3600);
    const auto& given = static_cast<const KxLogBackupCommand&>(*queued[1]);
    EXPECT_EQ(given.max_total_size, 1234u);
    EXPECT_EQ(given.max_age, 60u);
}

// Pop on an empty queue answers null, and commands of different kinds stay in the order they were
// pushed.
TEST_F(LogOutputCommands, QueueKeepsPushOrderAndEmptiesCleanly) {
    EXPECT_EQ(kx_log_queue_pop(), nullptr);
    kx_log_set_output("a", "x", 0, 0);
    kx_log_backup("b");
    kx_log_set_output("c", "y", 0, 0);
    auto queued = take_queued();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(as_set_output(queued[0]).log_name.view(), "a");
    EXPECT_EQ(queued[1]->kind, KX_LOG_BACKUP);
    EXPECT_EQ(as_set_output(queued[2]).log_name.view(), "c");
    kx_log_backup("d");  // the emptied queue takes new entries
    EXPECT_EQ(take_queued().size(), 1u);
}

// Without initialisation flush answers 0 even though a matching output is queued, since no writer
// has carried it out.
TEST_F(LogOutputCommands, FlushAnswersZeroWithoutInitialisation) {
    kx_log_set_output("game", "*", 0, 0x0F);
    EXPECT_EQ(kx_log_flush("KXCORESTATIC", KX_LOG_ERROR), 0);
}
