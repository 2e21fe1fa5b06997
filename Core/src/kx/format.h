// printf-style formatting through the stb_sprintf engine, identical on every platform and independent of the
// C locale. Reentrant; nothing here allocates except the std::string that format_string returns.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#define KX_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))

// Writes at most size - 1 characters and a NUL (nothing at all when size is 0) and returns the length the whole
// text has, so a result >= size means the text was cut. Sizes above INT_MAX count as INT_MAX.
int kx_snprintf(char* buffer, std::size_t size, const char* format, ...) KX_PRINTF_FORMAT(3, 4);
int kx_vsnprintf(char* buffer, std::size_t size, const char* format, va_list args);

// The formatted text, cut after format_string_limit characters.
inline constexpr std::size_t format_string_limit = 8191;
std::string format_string(const char* format, ...) KX_PRINTF_FORMAT(1, 2);
