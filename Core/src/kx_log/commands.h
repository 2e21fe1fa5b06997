// The writer commands that travel through the writer queue beside message records. A set-output or backup
// command belongs to the queue until the writer takes it; a query lives on its caller's stack, and whoever
// takes it must set its event.
#pragma once

#include <boost/container/small_vector.hpp>
#include <cstdint>

#include "kx/fixed_string.h"
#include "kx/memory.h"
#include "kx_log/output_rules.h"
#include "kx_log/record.h"
#include "win32/types.h"

inline constexpr std::uint32_t KX_LOG_SET_OUTPUT = 1;
inline constexpr std::uint32_t KX_LOG_BACKUP = 2;
inline constexpr std::uint32_t KX_LOG_QUERY = 3;

struct KxLogSetOutputCommand : KxLogEntry {
    KxLogSetOutputCommand() { kind = KX_LOG_SET_OUTPUT; }
    kx::FixedString<256> log_name;
    std::uint32_t format = 0;
    std::uint32_t level_mask = 0;  // the union of the rules' masks
    boost::container::small_vector<KxLogStoredRule, 16, kx::allocator<KxLogStoredRule>> rules;
};

struct KxLogBackupCommand : KxLogEntry {
    KxLogBackupCommand() { kind = KX_LOG_BACKUP; }
    kx::FixedString<256> file_name;
    std::uint64_t max_total_size = 0;  // bytes
    std::uint64_t max_age = 0;         // seconds
};

struct KxLogQueryCommand : KxLogEntry {
    KxLogQueryCommand() { kind = KX_LOG_QUERY; }
    KxLogRecord message;  // module and level asked about
    HANDLE event = nullptr;
    std::int32_t result = 0;
};

// Frees a set-output or backup command; sets a query's event (its result stays 0) so that its caller goes on.
// Message records are not commands and are left alone.
void kx_log_discard_command(KxLogEntry* entry);
