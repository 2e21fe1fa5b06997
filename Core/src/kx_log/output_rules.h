// Rules that decide which messages a log file output takes: a level mask, a module pattern and a thread pattern.
// A pattern ending with "*" matches by prefix; one beginning with "!" negates. Pure functions, reentrant.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t KX_LOG_RULE_LEVEL = 2;
inline constexpr std::uint32_t KX_LOG_RULE_MODULE = 4;
inline constexpr std::uint32_t KX_LOG_RULE_THREAD = 8;

struct kx_log_output_rule {
    std::uint32_t flags;
    char module[128];
    std::uint32_t level_mask;
    char thread[128];
};

struct KxLogPattern {
    std::uint32_t prefix = 0;  // 1 when the pattern ended with "*"
    std::uint32_t length = 0;  // without that "*"
    std::uint32_t skip = 0;    // 1 when it begins with "!"
};

struct KxLogStoredRule {
    kx_log_output_rule rule;
    KxLogPattern module;
    KxLogPattern thread;
};

enum class KxLogMatch { none, plain, negated };

KxLogPattern kx_log_parse_pattern(const char* pattern);
KxLogMatch kx_log_match(const char* pattern, const KxLogPattern& parsed, const char* name);
KxLogStoredRule kx_log_store_rule(const kx_log_output_rule& rule);
// Whether an output with these rules takes a message of that module, level and thread.
bool kx_log_rules_take(const KxLogStoredRule* rules, std::size_t count, const char* module, std::uint32_t level,
                       const char* thread);
