/*
 * Converts blocks of UTF-8 into 16-bit units and back, into bounded caller buffers, and builds
 * measuring, length and mapping helpers on top. utf8_to_utf16 is the one decoder: utf8_measure and
 * utf8_length run it into a 32-unit scratch buffer only to count. utf8_to_wstring sizes a string
 * with utf8_length and fills it in a second pass, and transform_utf8 decodes in chunks, maps each
 * unit and re-encodes with utf16_to_utf8. No function keeps state between calls.
 */
#include "kx/utf8.h"

namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

kx::utf8_result utf8_to_utf16(char16_t* begin, char16_t* end, std::string_view source, bool stop_on_partial) {
    kx::utf8_result result;
    auto bytes = reinterpret_cast<const unsigned char*>(source.data());
    std::size_t size = source.size();
    std::size_t at = 0;
    char16_t* out = begin;
    while (at < size && out < end) {
        unsigned char lead = bytes[at];
        char32_t code_point = lead;
        std::size_t used = 1;
        if (lead >= 0x80) {
            // Stray continuation bytes (0x80 to 0xBF) and lead bytes 0xF8 to 0xFF become a
            // one-byte replacement.
            if (lead < 0xC0 || lead >= 0xF8) {
                code_point = replacement;
            } else {
                // Leads 0xC0 to 0xDF announce 2 bytes, 0xE0 to 0xEF announce 3 and 0xF0 to 0xF7
                // announce 4.
                std::size_t announced = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                // For a sequence cut by the end of the source, stop_on_partial ends the loop with
                // it unread. Otherwise only its lead byte is consumed, as a replacement.
                if (size - at < announced) {
                    if (stop_on_partial) break;
                    code_point = replacement;
                } else {
                    // 0x7F >> announced keeps the lead's payload bits: for a 3-byte lead, 0x7F >>
                    // 3 = 0x0F, which is four bits.
                    code_point = lead & (0x7Fu >> announced);
                    used = announced;
                    for (std::size_t i = 1; i < announced; ++i) {
                        unsigned char next = bytes[at + i];
                        if ((next & 0xC0) != 0x80) {
                            code_point = replacement;
                            // A bad continuation byte ends the sequence before it, so that byte is
                            // decoded again as the start of the next character.
                            used = i;
                            break;
                        }
                        code_point = (code_point << 6) | (next & 0x3F);
                    }
                    // Four-byte forms reach up to 0x1FFFFF; anything past U+10FFFF is replaced.
                    if (code_point > 0x10FFFF) code_point = replacement;
                }
            }
        }
        // Example: for U+1F600, 0x1F600 - 0x10000 = 0xF600, giving 0xD800 + 0x3D = 0xD83D and then
        // 0xDC00 + 0x200 = 0xDE00.
        if (code_point >= 0x10000) {
            // Breaking here leaves `at` before the character, so a caller resuming at result.read
            // decodes it again.
            if (end - out < 2) break;  // a pair is never split
            code_point -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (code_point >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(code_point);
            // Any U+FFFD counts, including a well-formed U+FFFD in the source.
            if (code_point == replacement) ++result.replaced;
        }
        at += used;
    }
    result.written = static_cast<std::uint64_t>(out - begin);
    result.read = at;
    return result;
}

// Two units are combined only when a low surrogate follows inside the source. A lone surrogate
// goes through as its own 3-byte sequence.
kx::utf8_result utf16_to_utf8(char* begin, char* end, std::u16string_view source) {
    std::size_t at = 0;
    char* out = begin;
    while (at < source.size()) {
        char32_t code_point = source[at];
        std::size_t units = 1;
        if (is_high_surrogate(code_point) && at + 1 < source.size() && is_low_surrogate(source[at + 1])) {
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (source[at + 1] - 0xDC00);
            units = 2;
        }
        // The size is found before writing, so a character that does not fit is never partly
        // written and read still points at it.
        std::size_t size = code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
        if (static_cast<std::size_t>(end - out) < size) break;
        utf8_encode(&out, code_point);
        at += units;
    }
    return {static_cast<std::uint64_t>(out - begin), at, 0};
}

// Sums utf8_to_utf16 over 32-unit scratch chunks, so a source of any length is measured without
// allocating.
kx::utf8_result utf8_measure(std::string_view source, bool stop_on_partial) {
    kx::utf8_result total;
    while (!source.empty()) {
        char16_t scratch[32];
        kx::utf8_result chunk = utf8_to_utf16(scratch, scratch + 32, source, stop_on_partial);
        // Only stop_on_partial can give read 0 here, when the remaining bytes are a cut sequence.
        // It counts as one byte and one replacement however many bytes remain.
        if (chunk.read == 0) {  // a sequence cut by the end of the source
            total.read += 1;
            total.replaced += 1;
            break;
        }
        total.written += chunk.written;
        total.read += chunk.read;
        total.replaced += chunk.replaced;
        source.remove_prefix(static_cast<std::size_t>(chunk.read));
    }
    return total;
}

std::size_t utf8_length(std::string_view source) {
    // With stop_on_partial false, each cut lead byte is one unit, as utf8_to_wstring then writes.
    return static_cast<std::size_t>(utf8_measure(source, false).written);
}

kx::utf8_result kx::transform_utf8(char* begin, char* end, std::string_view source, utf16_unit_map map) {
    utf8_result result;
    for_each_utf16_chunk(source, [&](const char16_t* first, const char16_t* last, const utf8_result& chunk) {
        // A full destination ends the walk before this chunk's bytes are counted as read.
        if (begin + result.written == end) return false;
        char16_t units[32];
        std::size_t count = static_cast<std::size_t>(last - first);
        // Mapping is per unit, so the two halves of a surrogate pair are mapped separately.
        for (std::size_t i = 0; i < count; ++i) units[i] = map(first[i]);
        utf8_result encoded = utf16_to_utf8(begin + result.written, end, std::u16string_view(units, count));
        result.written += encoded.written;
        result.read += chunk.read;
        // Going on after a character that did not fit would drop it from the middle of the text.
        return encoded.read == count && begin + result.written != end;
    });
    return result;
}

std::u16string utf8_to_wstring(std::string_view text) {
    // The first pass sizes the string exactly. The second pass uses the same stop_on_partial
    // false, so it fills every unit.
    std::u16string wide(utf8_length(text), u'\0');
    utf8_to_utf16(wide.data(), wide.data() + wide.size(), text, false);
    return wide;
}
