// The log: one line per message, stamped with the core clock and the calling thread's name, written to the
// debugger output and the standard error console; levels in the alert mask also open the alert box.
// Any thread may log. While one message is being written, a message from another thread is lost.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "kx/format.h"

// Levels are bit values; KX_LOG_RELIABLE may be added to any of them.
inline constexpr std::uint32_t KX_LOG_ALERT = 2;
inline constexpr std::uint32_t KX_LOG_ERROR = 8;
inline constexpr std::uint32_t KX_LOG_WARNING = 16;
inline constexpr std::uint32_t KX_LOG_ERROR_ONCE = 32;
inline constexpr std::uint32_t KX_LOG_INFO = 64;
inline constexpr std::uint32_t KX_LOG_DEBUG = 128;
inline constexpr std::uint32_t KX_LOG_TRACE = 256;
inline constexpr std::uint32_t KX_LOG_RELIABLE = 0x8000;

void kx_log_printf(const char* module, std::uint32_t level, const char* format, ...) KX_PRINTF_FORMAT(3, 4);
void kx_log_vprintf(const char* module, std::uint32_t level, const char* format, va_list args);
// Logs a ready text as it is (no formatting).
void kx_log_write(const char* module, std::uint32_t level, const char* text);

// "ALERT  ", "ERROR  ", ... padded to seven characters ("ERROR_ONCE" excepted); "UNKNOWN" for other values.
// The RELIABLE flag is ignored.
const char* kx_log_level_name(std::uint32_t level);
