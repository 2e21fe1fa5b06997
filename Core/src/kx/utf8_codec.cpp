/*
 * Decodes and encodes single UTF-8 code points for the NUL-terminated routines and the
 * byte-bounded C entry points. decode_sequence does the reading against a byte budget: utf8_decode
 * passes SIZE_MAX so that only a NUL stops it, while UTF8_getc passes the caller's count. encode
 * writes the length encoded_size picks, and UTF8_putc checks that length against the room before
 * any byte is written.
 */
#include <cstdint>

#include "kx/utf8.h"

namespace {

constexpr std::uint32_t bad_code_point = 63;

// Continuation bytes a lead byte of 0xC0 or above announces: its leading one bits less one.
int continuation_count(unsigned char lead) {
    // Counts the leading one bits: 0xC0 gives 1, 0xE0 gives 2, 0xF0 gives 3 and 0xFE gives 6.
    int ones = 0;
    while (ones < 8 && (lead & (0x80 >> ones))) ++ones;
    return ones - 1;
}

std::uint32_t decode_sequence(const unsigned char*& at, std::size_t available) {
    unsigned char lead = *at++;
    --available;
    if (lead < 0x80) return lead;
    if (lead < 0xC0) return bad_code_point;
    int count = continuation_count(lead);
    // For count 1 the mask is 0x7F >> 2 = 0x1F, the five payload bits of a 2-byte lead.
    std::uint32_t value = lead & (0x7Fu >> (count + 1));
    for (int i = 0; i < count; ++i) {
        // With SIZE_MAX this never runs out. With UTF8_getc's count, the cursor stays past the
        // bytes already read.
        if (available-- == 0) return 0;
        unsigned char next = *at++;
        // The NUL has been consumed, so the cursor ends past it.
        if (next == 0) return 0;
        // The offending byte has also been consumed here.
        if ((next & 0xC0) != 0x80) return bad_code_point;
        value = (value << 6) | (next & 0x3F);
    }
    return count > 5 ? bad_code_point : value;  // FE and FF lead nothing that is UTF-8
}

// The caller has made sure the lead byte may be read.
std::uint32_t decode(const char** cursor, std::size_t available) {
    auto at = reinterpret_cast<const unsigned char*>(*cursor);
    std::uint32_t value = decode_sequence(at, available);
    *cursor = reinterpret_cast<const char*>(at);
    return value;
}

std::size_t encoded_size(std::uint32_t code_point) {
    if (code_point < 0x80) return 1;
    if (code_point < 0x800) return 2;
    if (code_point < 0x10000) return 3;
    if (code_point < 0x200000) return 4;
    // Values of 0x200000 and above take the single '?' byte that encode writes.
    return 1;
}

std::size_t encode(char** cursor, std::uint32_t code_point) {
    auto out = reinterpret_cast<unsigned char*>(*cursor);
    std::size_t size = encoded_size(code_point);
    if (code_point >= 0x200000) {
        out[0] = bad_code_point;
    } else if (size == 1) {
        out[0] = static_cast<unsigned char>(code_point);
    } else {
        static constexpr unsigned char lead_marks[] = {0, 0, 0xC0, 0xE0, 0xF0};
        // Continuation bytes are filled from the last one, six bits each. For example, U+00E9
        // gives 0xA9 and then the lead 0xC0 | 0x3 = 0xC3.
        for (std::size_t i = size - 1; i > 0; --i) {
            out[i] = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
            code_point >>= 6;
        }
        out[0] = static_cast<unsigned char>(lead_marks[size] | code_point);
    }
    *cursor += size;
    return size;
}

}  // namespace

std::uint32_t utf8_decode(const char** cursor) {
    return decode(cursor, SIZE_MAX);
}

std::size_t utf8_encode(char** cursor, std::uint32_t code_point) {
    return encode(cursor, code_point);
}

extern "C" std::uint32_t UTF8_getc(const char** cursor, std::size_t available) {
    return available == 0 ? 0 : decode(cursor, available);
}

extern "C" std::size_t UTF8_putc(char** cursor, std::size_t available, std::uint32_t code_point) {
    // Checking the size first keeps every write inside the available bytes.
    return available < encoded_size(code_point) ? 0 : encode(cursor, code_point);
}
