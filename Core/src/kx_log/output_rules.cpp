/*
 * Parses each pattern once into prefix, negation and length, then matches names against it. Rules
 * are checked in order, and the first rule that decides gives the answer.
 */
#include "kx_log/output_rules.h"

#include <cstring>

KxLogPattern kx_log_parse_pattern(const char* pattern) {
    KxLogPattern parsed;
    // The search stops at 128 bytes, the size of the rule arrays; an unterminated pattern counts
    // as 127 characters.
    const void* end = std::memchr(pattern, '\0', 128);
    auto length = static_cast<std::uint32_t>(end ? static_cast<const char*>(end) - pattern : 127);
    // Example: "!net*" gives prefix 1, length 4 and skip 1. It matches any name starting with
    // "net", and the match is negated.
    if (length > 0 && pattern[length - 1] == '*') {
        parsed.prefix = 1;
        --length;
    }
    parsed.length = length;
    if (length != 0 && pattern[0] == '!')
        parsed.skip = 1;
    return parsed;
}

KxLogMatch kx_log_match(const char* pattern, const KxLogPattern& parsed, const char* name) {
    const char* wanted = pattern + parsed.skip;
    std::size_t wanted_length = parsed.length - parsed.skip;
    // The prefix form "net" matches "network"; the exact form also requires equal lengths.
    bool matched = parsed.prefix ? std::strncmp(name, wanted, wanted_length) == 0
                                 : std::strlen(name) == wanted_length && std::strncmp(name, wanted, wanted_length) == 0;
    if (!matched)
        return KxLogMatch::none;
    return parsed.skip ? KxLogMatch::negated : KxLogMatch::plain;
}

KxLogStoredRule kx_log_store_rule(const kx_log_output_rule& rule) {
    KxLogStoredRule stored{rule, {}, {}};
    // The caller's arrays may lack a terminator, so the stored copy gets one.
    stored.rule.module[127] = '\0';
    stored.rule.thread[127] = '\0';
    if (rule.flags & KX_LOG_RULE_MODULE)
        stored.module = kx_log_parse_pattern(stored.rule.module);
    if (rule.flags & KX_LOG_RULE_THREAD)
        stored.thread = kx_log_parse_pattern(stored.rule.thread);
    return stored;
}

bool kx_log_rules_take(const KxLogStoredRule* rules, std::size_t count, const char* module, std::uint32_t level,
                       const char* thread) {
    for (std::size_t i = 0; i < count; ++i) {
        const KxLogStoredRule& r = rules[i];
        // A level mismatch only skips the rule. A negated module match rejects at once. A thread
        // rule accepts on a plain match, rejects on a negated one, and otherwise moves on even
        // when the module matched. With no rule deciding, including with zero rules, nothing is
        // taken.
        if ((r.rule.flags & KX_LOG_RULE_LEVEL) && (r.rule.level_mask & level) == 0)
            continue;
        if (r.rule.flags & KX_LOG_RULE_MODULE) {
            KxLogMatch m = kx_log_match(r.rule.module, r.module, module);
            if (m == KxLogMatch::none)
                continue;
            if (m == KxLogMatch::negated)
                return false;
        }
        if (r.rule.flags & KX_LOG_RULE_THREAD) {
            KxLogMatch m = kx_log_match(r.rule.thread, r.thread, thread);
            if (m == KxLogMatch::plain)
                return true;
            if (m == KxLogMatch::negated)
                return false;
            continue;
        }
        return true;
    }
    return false;
}
