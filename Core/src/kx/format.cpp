#include "kx/format.h"

#include <climits>

#include <stb/stb_sprintf.h>

int kx_vsnprintf(char* buffer, std::size_t size, const char* format, va_list args) {
    // Given a zero size and a buffer, the engine writes its NUL one byte before the buffer.
    if (size == 0) return stbsp_vsnprintf(nullptr, 0, format, args);
    int count = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    return stbsp_vsnprintf(buffer, count, format, args);
}

int kx_snprintf(char* buffer, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = kx_vsnprintf(buffer, size, format, args);
    va_end(args);
    return length;
}

std::string format_string(const char* format, ...) {
    char buffer[format_string_limit + 1];
    va_list args;
    va_start(args, format);
    kx_vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return std::string(buffer);
}
