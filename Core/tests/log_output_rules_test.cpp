/*
 * Tests output patterns and rule evaluation. A trailing "*" matches names that start with the
 * text, a leading "!" reports a negated match, and any other pattern must equal the name. Rules
 * are stored through kx_log_store_rule and checked in order. A rule whose criteria all match
 * plainly takes the message, and a negated match rejects it outright. A rule that does not match
 * passes the message to the next rule, and when no rules are left the message is not taken.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kx_log/log.h"
#include "kx_log/output_rules.h"

namespace {

// strncpy leaves the last byte alone, and r{} zeroed it, so both strings stay terminated.
KxLogStoredRule rule(std::uint32_t flags, const char* module, std::uint32_t mask, const char* thread = "") {
    kx_log_output_rule r{};
    r.flags = flags;
    std::strncpy(r.module, module, sizeof r.module - 1);
    r.level_mask = mask;
    std::strncpy(r.thread, thread, sizeof r.thread - 1);
    return kx_log_store_rule(r);
}

}  // namespace

// A "*" on its own matches the empty name, and "!" on its own gives a negated match for it.
TEST(LogPattern, PrefixNegationAndExactNames) {
    struct Case {
        const char* pattern;
        const char* name;
        KxLogMatch expected;
    } cases[] = {
        {"abc*", "abcdef", KxLogMatch::plain}, {"abc*", "ab", KxLogMatch::none},
        {"!abc", "abc", KxLogMatch::negated},  {"!abc", "abcd", KxLogMatch::none},
        {"*", "anything", KxLogMatch::plain},  {"*", "", KxLogMatch::plain},
        {"abc", "abc", KxLogMatch::plain},     {"abc", "abcd", KxLogMatch::none},
        {"!Lua*", "LuaState", KxLogMatch::negated}, {"!", "", KxLogMatch::negated},
    };
    // kx_log_match takes both the pattern text and its parsed form.
    for (const auto& c : cases)
        EXPECT_EQ(kx_log_match(c.pattern, kx_log_parse_pattern(c.pattern), c.name), c.expected)
            << c.pattern << " / " << c.name;
}

TEST(LogOutputRules, NegatedModuleThenEverything) {
    std::vector<KxLogStoredRule> rules = {rule(KX_LOG_RULE_MODULE, "!Lua*", 0), rule(KX_LOG_RULE_MODULE, "*", 0)};
    EXPECT_TRUE(kx_log_rules_take(rules.data(), rules.size(), "KXCORESTATIC", KX_LOG_INFO, "main"));
    // "LuaState" is rejected by the first rule's negation, so the later "*" never gets to take it.
    EXPECT_FALSE(kx_log_rules_take(rules.data(), rules.size(), "LuaState", KX_LOG_ERROR, "main"));
}

TEST(LogOutputRules, LevelMaskAloneTakesOnlyItsLevels) {
    std::vector<KxLogStoredRule> rules = {rule(KX_LOG_RULE_LEVEL, "", KX_LOG_ERROR)};
    EXPECT_TRUE(kx_log_rules_take(rules.data(), rules.size(), "M", KX_LOG_ERROR, "t"));
    EXPECT_FALSE(kx_log_rules_take(rules.data(), rules.size(), "M", KX_LOG_WARNING, "t"));
    // With no rules at all nothing is taken.
    EXPECT_FALSE(kx_log_rules_take(nullptr, 0, "M", KX_LOG_ERROR, "t"));
}

TEST(LogOutputRules, ThreadPatternsAcceptRejectOrPassOver) {
    std::vector<KxLogStoredRule> rules = {
        rule(KX_LOG_RULE_MODULE | KX_LOG_RULE_THREAD, "*", 0, "!worker*"),
        rule(KX_LOG_RULE_THREAD, "", 0, "main"),
    };
    // The first rule's thread criterion is negated for "worker-1", which rejects it. "main"
    // matches neither "!worker*" nor the negation, passes on, and the second rule takes it.
    // "other" matches no rule.
    EXPECT_FALSE(kx_log_rules_take(rules.data(), rules.size(), "M", KX_LOG_INFO, "worker-1"));
    EXPECT_TRUE(kx_log_rules_take(rules.data(), rules.size(), "M", KX_LOG_INFO, "main"));
    EXPECT_FALSE(kx_log_rules_take(rules.data(), rules.size(), "M", KX_LOG_INFO, "other"));
}
