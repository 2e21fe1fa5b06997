#include "win32/text.h"

#include <cstring>

#include "win32/errors.h"

namespace {

constexpr char32_t replacement = 0xFFFD;

// One code point from well-formed UTF-8, or U+FFFD for the longest ill-formed prefix that could have begun a
// well-formed sequence (at least one byte). Moves `at` past what it used.
char32_t decode_utf8(const unsigned char*& at, const unsigned char* end) {
    unsigned char lead = *at++;
    if (lead < 0x80) return lead;
    int follow;
    char32_t value;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return replacement;
    }
    for (int i = 0; i < follow; ++i) {
        if (at == end || *at < low || *at > high) return replacement;
        value = (value << 6) | (*at++ & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return value;
}

bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

int encode_utf8(char32_t c, unsigned char* out) {
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

// Shared checks of both directions; false (with the last error set) when the call is refused.
bool check_call(UINT code_page, DWORD flags, const void* source, int source_length, const void* destination,
                int destination_length) {
    if (code_page != CP_UTF8 || source == nullptr || source_length == 0 || source_length < -1 ||
        destination_length < 0 || (destination == nullptr && destination_length != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (flags != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_bytes,
                                   LPWSTR destination, int destination_units) {
    if (!check_call(code_page, flags, source, source_bytes, destination, destination_units)) return 0;
    auto at = reinterpret_cast<const unsigned char*>(source);
    std::size_t length = source_bytes == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(source_bytes);
    const unsigned char* end = at + length;
    long long needed = 0;
    while (at != end) {
        char32_t c = decode_utf8(at, end);
        int units = c >= 0x10000 ? 2 : 1;
        if (destination_units != 0) {
            if (needed + units > destination_units) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            if (units == 2) {
                destination[needed] = static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10));
                destination[needed + 1] = static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
            } else {
                destination[needed] = static_cast<WCHAR>(c);
            }
        }
        needed += units;
    }
    return static_cast<int>(needed);
}

extern "C" int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_units, LPSTR destination,
                                   int destination_bytes, LPCSTR default_char, BOOL* used_default_char) {
    if (!check_call(code_page, flags, source, source_units, destination, destination_bytes)) return 0;
    if (default_char != nullptr || used_default_char != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t length = static_cast<std::size_t>(source_units);
    if (source_units == -1) {
        length = 0;
        while (source[length] != 0) ++length;
        ++length;
    }
    long long needed = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = source[i];
        if (is_high_surrogate(c) && i + 1 < length && is_low_surrogate(source[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (source[++i] - 0xDC00);
        } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
            c = replacement;
        }
        unsigned char bytes[4];
        int count = encode_utf8(c, bytes);
        if (destination_bytes != 0) {
            if (needed + count > destination_bytes) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            std::memcpy(destination + needed, bytes, static_cast<std::size_t>(count));
        }
        needed += count;
    }
    return static_cast<int>(needed);
}

WCHAR towlower(WCHAR c) {
    return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + (u'a' - u'A')) : c;
}
