// Log file outputs, requested through commands to the log's writer thread: an output is a named file that
// receives, in its own line format, the messages its rules accept. Any thread may call these; they only queue
// a command (without a running writer it waits in the queue). Invalid arguments are reported through the
// assertion handler and ignored.
#pragma once

#include <cstdint>
#include <utility>

#include "kx/fixed_string.h"
#include "kx_log/output_rules.h"

// Largest total size in bytes and largest age in seconds of a log's backups.
using KxLogBackupLimits = std::pair<std::uint64_t, std::uint64_t>;
inline constexpr KxLogBackupLimits kx_log_default_backup_limits{0xA00000, 604800};

// Opens (or re-targets) the output `logname` with these rules; a non-zero `level_mask` is added to every rule.
// An output takes a message when one of its rules accepts it.
void kx_log_set_output_rules(const char* logname, std::uint32_t num_rules, const kx_log_output_rule* rules,
                             std::uint32_t level_mask, std::uint32_t format);
// One-rule form: the module pattern (may be null or empty) and the level mask (0: every level).
void kx_log_set_output(const char* logname, const char* module, std::uint32_t level_mask, std::uint32_t format);
// Starts a new file for the log `logname` (the current log file when null or empty), keeping earlier files
// as backups within the limits.
void kx_log_backup(const char* logname, KxLogBackupLimits limits = kx_log_default_backup_limits);

// The file a log name stands for: "folder/name" when the name has a '.' after its first character, else
// "folder/name.log"; the current log file for a null or empty name. Cut to 256 characters.
kx::FixedString<256> kx_log_file_name(const char* logname);

// The log folder and the current log file name (both empty until the log is initialised). Start-up only.
void kx_log_set_folder(const char* folder, const char* current_file);
// How many set-output commands were issued.
std::uint32_t kx_log_set_output_count();
