/*
 * Converts between UTF-16 strings and UTF-8 bytes, writing U+FFFD for anything malformed instead
 * of failing. to_utf8 joins each valid surrogate pair into one code point and replaces lone
 * surrogates before encoding with put_utf8; from_utf8 decodes and validates one sequence at a time
 * and writes it through put_utf16.
 */
#include "host/text.h"

namespace hoststub {
namespace {

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void put_utf16(MSTR& out, char32_t c) {
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        // The 20 bits left after subtracting 0x10000 split ten and ten: U+1F600 becomes 0xD83D
        // 0xDE00.
        c -= 0x10000;
        out += char16_t(0xD800 | (c >> 10));
        out += char16_t(0xDC00 | (c & 0x3FF));
    }
}

}  // namespace

std::string to_utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        put_utf8(out, c);
    }
    return out;
}

MSTR from_utf8(std::string_view text) {
    MSTR out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = text[i];
        const int extra = lead < 0x80             ? 0
                          : (lead & 0xE0) == 0xC0 ? 1
                          : (lead & 0xF0) == 0xE0 ? 2
                          : (lead & 0xF8) == 0xF0 ? 3
                                                  : -1;
        char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        bool ok = extra >= 0;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        // Overlong forms, values past U+10FFFF and encoded surrogates are rejected; C0 80 decodes
        // to 0, below the two-byte minimum 0x80.
        static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (ok && (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)))
            ok = false;
        // A failure skips only the lead byte, so the next byte is read as a fresh lead; a
        // truncated sequence yields one U+FFFD per byte it had.
        if (!ok) {
            put_utf16(out, 0xFFFD);
            ++i;
            continue;
        }
        put_utf16(out, c);
        i += 1 + extra;
    }
    return out;
}

}  // namespace hoststub
