// UTF-8 text and its 16-bit (UTF-16) form.
// - Invalid UTF-8 never fails: the single-code-point routines give '?' (63) for a bad sequence, the block
//   converters U+FFFD, counted as a replacement.
// - Code points above U+FFFF travel as surrogate pairs in 16-bit form and are never split: a pair that does not
//   fit ends a block conversion before it.
// - The block converters write into caller buffers with explicit ends, add no NUL and never allocate.
// - Everything is reentrant; the case tables are constant. Case mapping never depends on the C locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kx/inline_string.h"

namespace kx {

// Into 16-bit form: units written, bytes read, replacements. Into UTF-8: bytes written, units read, 0.
struct utf8_result {
    std::uint64_t written = 0;
    std::uint64_t read = 0;
    std::uint64_t replaced = 0;
    friend bool operator==(const utf8_result&, const utf8_result&) = default;
};

using utf16_unit_map = char16_t (*)(char16_t);

// Decodes `source` chunk by chunk, maps every unit and encodes the result into [begin, end); {bytes written,
// source bytes read (whole chunks), 0}. Stops where the next character would not fit. Writes no NUL.
utf8_result transform_utf8(char* begin, char* end, std::string_view source, utf16_unit_map map);

}  // namespace kx

// One code point from NUL-terminated text; moves the cursor past what it read. 63 for a stray or bad byte, 0 when
// the text ends inside a sequence. Overlong forms and surrogates are not checked.
std::uint32_t utf8_decode(const char** cursor);
// Writes 1 to 4 bytes (63 alone for values of 0x200000 and above) and moves the cursor; returns the count.
std::size_t utf8_encode(char** cursor, std::uint32_t code_point);

extern "C" {
// utf8_decode bounded by `available` bytes: 0 when the bytes run out (the cursor stays after those read).
__attribute__((visibility("default"))) std::uint32_t UTF8_getc(const char** cursor, std::size_t available);
// utf8_encode, or 0 without writing when fewer than the needed bytes are available.
__attribute__((visibility("default"))) std::size_t UTF8_putc(char** cursor, std::size_t available,
                                                             std::uint32_t code_point);
}

// Converts until the source or the destination is used up. With stop_on_partial, a sequence cut by the end of
// the source is left unread; otherwise its lead byte becomes U+FFFD.
kx::utf8_result utf8_to_utf16(char16_t* begin, char16_t* end, std::string_view source, bool stop_on_partial);
// Stops at the first character whose encoding does not fit. An unpaired surrogate is encoded on its own.
kx::utf8_result utf16_to_utf8(char* begin, char* end, std::u16string_view source);
// What utf8_to_utf16 gives with unlimited room; with stop_on_partial a cut sequence at the end counts as one
// byte read and one replacement.
kx::utf8_result utf8_measure(std::string_view source, bool stop_on_partial);
// Units utf8_to_utf16 writes for the whole source.
std::size_t utf8_length(std::string_view source);

// Hands the source's 16-bit form to `callback(const char16_t* begin, const char16_t* end, const kx::utf8_result&
// chunk)` in chunks of at most 32 units; false as soon as the callback returns false, true at the end.
template <typename Callback>
bool for_each_utf16_chunk(std::string_view source, Callback&& callback) {
    while (!source.empty()) {
        char16_t units[32];
        kx::utf8_result chunk = utf8_to_utf16(units, units + 32, source, false);
        if (!callback(static_cast<const char16_t*>(units), static_cast<const char16_t*>(units + chunk.written),
                      static_cast<const kx::utf8_result&>(chunk)))
            return false;
        source.remove_prefix(static_cast<std::size_t>(chunk.read));
    }
    return true;
}

// Unicode simple case folding of one unit, for case-blind comparison (U+0130 stays, U+1E9E gives U+00DF).
char16_t simple_case_fold(char16_t unit);
// The system's lower-casing table; the unit itself when it is not in the table.
char16_t to_lower_char(char16_t unit);

// Lower case of one code point: the table first, then the C runtime's towlower; above U+FFFF unchanged.
std::uint32_t lower_code_point(std::uint32_t code_point);

namespace kx::detail {
template <typename Text>
void append_lower(const char* text, Text& lower) {
    lower.reserve(std::strlen(text));
    for (std::uint32_t code_point; (code_point = utf8_decode(&text)) != 0;) {
        char bytes[4];
        char* end = bytes;
        lower.append(bytes, utf8_encode(&end, lower_code_point(code_point)));
    }
}
}  // namespace kx::detail

// Lower-cases NUL-terminated UTF-8 code point by code point; bad bytes become '?'.
std::string utf8_tolower(const char* text);
// The same into `lower`, replacing its content; throws std::bad_alloc when it cannot grow.
template <std::size_t N>
void utf8_tolower(const char* text, kx::InlineString<N>& lower) {
    lower.clear();
    kx::detail::append_lower(text, lower);
}

// Conversions through the system's code-page functions (ill-formed input becomes U+FFFD). Empty or null input,
// or a failed conversion, gives an empty string.
std::string wide_to_utf8(const char16_t* text);
std::u16string utf8_to_wide(const char* text);

// 16-bit form of UTF-8 text of the given length, bad bytes as U+FFFD.
std::u16string utf8_to_wstring(std::string_view text);
