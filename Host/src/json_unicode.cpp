#include "json_unicode.h"

#include <cstdint>
#include <cstring>

namespace uvkhost {
namespace {

unsigned hex4(std::string_view text) {
    unsigned n = 0;
    for (const char c : text)
        n = n * 16 + unsigned(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    return n;
}

bool high_half(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool low_half(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool valid_utf8(std::string_view text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    while (at != end) {
        // Most texts are ASCII: eight bytes at a time.
        std::uint64_t eight = 0;
        if (end - at >= 8 && (std::memcpy(&eight, at, 8), (eight & 0x8080808080808080u) == 0)) {
            at += 8;
            continue;
        }
        const unsigned lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // The bytes that follow the lead, and the range of the first of them (RFC 3629).
        std::ptrdiff_t more = 0;
        unsigned low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (end - at <= more || at[1] < low || at[1] > high)
            return false;
        for (std::ptrdiff_t i = 2; i <= more; ++i)
            if (at[i] < 0x80 || at[i] > 0xBF)
                return false;
        at += more + 1;
    }
    return true;
}

bool surrogates_paired(std::string_view written) {
    const auto part = [&](std::size_t from, std::size_t length) {
        return from < written.size() ? written.substr(from, length) : std::string_view();
    };
    for (std::size_t at = written.find('\\'); at != std::string_view::npos; at = written.find('\\', at)) {
        if (part(at + 1, 1) != "u") {
            at += 2;
            continue;
        }
        const unsigned unit = hex4(part(at + 2, 4));
        at += 6;
        if (low_half(unit))
            return false;
        if (high_half(unit)) {
            if (part(at, 2) != "\\u" || !low_half(hex4(part(at + 2, 4))))
                return false;
            at += 6;
        }
    }
    return true;
}

}  // namespace uvkhost
