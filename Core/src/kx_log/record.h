// Message records and line formatting, shared by the log and its file outputs. A record is used by one
// thread at a time; the line buffer passed to kx_log_format_line belongs to the caller.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kx/inline_string.h"

// Line format bits.
inline constexpr std::uint32_t KX_LOG_FORMAT_DATE_TIME = 0x01;  // UTC; with 0x80 local time
inline constexpr std::uint32_t KX_LOG_FORMAT_LEVEL = 0x02;
inline constexpr std::uint32_t KX_LOG_FORMAT_MODULE = 0x04;
inline constexpr std::uint32_t KX_LOG_FORMAT_THREAD = 0x08;
inline constexpr std::uint32_t KX_LOG_FORMAT_SECONDS = 0x80;  // alone: clock seconds
inline constexpr std::uint32_t KX_LOG_FORMAT_NO_DUPLICATES = 0x100;
inline constexpr std::uint32_t KX_LOG_FORMAT_EXTRA = 0x200;

inline constexpr std::size_t kx_log_name_max = 64;
inline constexpr std::size_t kx_log_line_max = 65535;

struct KxLogName {
    std::uint8_t length = 0;
    char text[kx_log_name_max + 1] = {};
};

// What the record pools and the writer queue link: a message or a writer command.
struct KxLogEntry {
    std::atomic<KxLogEntry*> next{nullptr};
    std::uint32_t kind = 0;  // 0: a message, else a command (kx_log/commands.h)
};

struct KxLogRecord : KxLogEntry {
    double time = 0.0;
    std::uint32_t level = 0;
    std::uint32_t reserved = 0;
    KxLogName thread;
    KxLogName module;
    kx::InlineString<256> text;
};

struct KxLogLine {
    std::uint16_t length = 0;
    char text[kx_log_line_max + 1];
};

// Sets time, level, module ("<NULL>" for none) and, unless the record has one, the calling thread's name;
// names keep their first 64 characters. The text ("<NULL>" for none) is cut to 254 characters when it has
// 255 or more, unless long texts are allowed.
void kx_log_fill_header(KxLogRecord& record, double time, const char* module, std::uint32_t level, const char* text,
                        bool allow_long_text);

// Builds one output line, at most 65535 characters, always ending with a line feed unless empty.
std::size_t kx_log_format_line(KxLogLine& line, std::uint32_t format, const KxLogRecord& record);

// Clears a record for reuse; its text keeps its capacity.
void kx_log_clear_record(KxLogRecord& record);
