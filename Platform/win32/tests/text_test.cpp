/*
 * Checks the UTF-8 and UTF-16 conversion stubs against glibc's iconv. Every ill-formed input must
 * become U+FFFD, and wherever iconv accepts the input the bytes must match exactly. Where iconv
 * refuses, the output with its replacements removed must equal iconv's lenient output. Other tests
 * check the counts given by -1 lengths, exact buffer limits, which arguments are refused, and
 * towlower touching only ASCII.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <clocale>
#include <cwctype>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32.h"

namespace {

// glibc's iconv as the independent reference. Strict: nothing when the input is invalid. Lenient: invalid input
// is skipped one code unit at a time, like `iconv -c`.
std::optional<std::string> iconv_convert(const std::string& input, const char* from, const char* to, bool strict) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string output;
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    bool failed = false;
    // Each pass converts up to 256 output bytes; E2BIG only means this buffer is full, so the loop
    // goes on with the input iconv has not consumed yet.
    while (in_left > 0) {
        char buffer[256];
        char* out = buffer;
        std::size_t out_left = sizeof buffer;
        std::size_t result = iconv(cd, &in, &in_left, &out, &out_left);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        // Any other failure means invalid or incomplete input at the current position.
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            failed = true;
            if (strict) break;
            // Lenient mode steps over one code unit, one byte for UTF-8 and two bytes for
            // UTF-16LE, and then resumes, so the bad unit adds nothing to the output.
            std::size_t unit = std::string_view(from) == "UTF-8" ? 1 : 2;
            in += unit;
            in_left -= unit;
        }
    }
    iconv_close(cd);
    if (failed && strict) return std::nullopt;
    return output;
}

// Lays each unit out low byte first, the byte order iconv produces and reads for "UTF-16LE".
std::string as_bytes(const std::u16string& units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

std::u16string from_utf8(const std::string& text) {
    // The first call, with a null output and size 0, only measures; the second fills a string of
    // exactly that size and must write the same count.
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string result(static_cast<std::size_t>(size), u'\0');
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size),
              size);
    return result;
}

std::string to_utf8(const std::u16string& units) {
    int size = WideCharToMultiByte(CP_UTF8, 0, units.data(), static_cast<int>(units.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, units.data(), static_cast<int>(units.size()), result.data(), size,
                                  nullptr, nullptr),
              size);
    return result;
}

// Removing U+FFFD makes the stub's output comparable with lenient iconv, which drops bad input
// instead of replacing it.
std::u16string without_replacements(std::u16string units) {
    std::erase(units, u'\xFFFD');
    return units;
}

std::string without_replacements(std::string text) {
    // Removes the three-byte UTF-8 encoding of U+FFFD wherever it occurs, again and again until
    // none is left.
    for (std::size_t at; (at = text.find("\xEF\xBF\xBD")) != text.npos;) text.erase(at, 3);
    return text;
}

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string units;
};

// A valid prefix that is cut short gives one U+FFFD, as in "\xE2\x82" followed by "A". Where the
// second byte is already out of range for the lead, every byte is replaced on its own, as in the
// overlong, surrogate, above-U+10FFFF and five-byte rows.
const Utf8Case utf8_cases[] = {
    {"ascii", "abc", u"abc"},
    {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
    {"U+10000", "\xF0\x90\x80\x80", u"\U00010000"},
    {"U+1F600 between text", "a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"U+FFFD itself", "\xEF\xBF\xBD", u"\uFFFD"},
    {"stray continuation", "\x80", u"\uFFFD"},
    {"cut three-byte sequence", "\xE2\x82" "A", u"\uFFFDA"},
    {"cut four-byte sequence at the end", "a\xF0\x9F\x98", u"a\uFFFD"},
    {"bad continuation", "\xE2(\xA1", u"\uFFFD(\uFFFD"},
    {"overlong NUL", "\xC0\x80", u"\uFFFD\uFFFD"},
    {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"encoded high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"five-byte lead", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"FE and FF", "\xFE\xFF" "b", u"\uFFFD\uFFFDb"},
    {"embedded NUL with explicit length", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
};

struct Utf16Case {
    const char* name;
    std::u16string units;
    std::string utf8;
};

// U+FFFF is a noncharacter but still well formed, so it is encoded and not replaced; each unpaired
// or reversed surrogate becomes one U+FFFD.
const Utf16Case utf16_cases[] = {
    {"ascii", u"abc", "abc"},
    {"two and three bytes", u"\u00E9\u20AC\uFFFF", "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"},
    {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
    {"lone high surrogate", u"\xD800" "A", "\xEF\xBF\xBD" "A"},
    {"lone low surrogate", u"\xDC00", "\xEF\xBF\xBD"},
    {"reversed pair", u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"high surrogate at the end", u"x\xD83D", "x\xEF\xBF\xBD"},
};

}  // namespace

TEST(MultiByteToWideChar, ReplacesEachIllFormedSubsequenceAndAgreesWithIconv) {
    for (const Utf8Case& c : utf8_cases) {
        SCOPED_TRACE(c.name);
        std::u16string units = from_utf8(c.utf8);
        EXPECT_EQ(units, c.units);

        auto strict = iconv_convert(c.utf8, "UTF-8", "UTF-16LE", true);
        // A replacement in the expected output is allowed when iconv accepts the input only if the
        // input already contained U+FFFD, as in the row "U+FFFD itself".
        bool has_replacement = c.units.find(u'\xFFFD') != std::u16string::npos;
        bool input_has_fffd = c.utf8.find("\xEF\xBF\xBD") != std::string::npos;
        if (strict) {
            EXPECT_EQ(as_bytes(units), *strict);
            EXPECT_TRUE(!has_replacement || input_has_fffd);
        } else {
            // A refused input must have produced at least one replacement; the stripped output is
            // then compared with the lenient run.
            EXPECT_TRUE(has_replacement) << "iconv refuses this input";
            EXPECT_EQ(as_bytes(without_replacements(units)),
                      *iconv_convert(c.utf8, "UTF-8", "UTF-16LE", false));
        }
    }
}

TEST(WideCharToMultiByte, ReplacesUnpairedSurrogatesAndAgreesWithIconv) {
    for (const Utf16Case& c : utf16_cases) {
        SCOPED_TRACE(c.name);
        std::string utf8 = to_utf8(c.units);
        EXPECT_EQ(utf8, c.utf8);

        auto strict = iconv_convert(as_bytes(c.units), "UTF-16LE", "UTF-8", true);
        if (strict) {
            EXPECT_EQ(utf8, *strict);
        } else {
            EXPECT_NE(utf8.find("\xEF\xBF\xBD"), std::string::npos) << "iconv refuses this input";
            EXPECT_EQ(without_replacements(utf8), *iconv_convert(as_bytes(c.units), "UTF-16LE", "UTF-8", false));
        }
    }
}

TEST(MultiByteToWideChar, MinusOneCountsTheNulAndTheBufferLimitIsExact) {
    struct Case {
        std::string text;
        int units_with_nul;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";
    // The buffer holds 260 units. 259 letters plus the NUL need exactly 260 and fit, while 260
    // letters need 261. The emoji takes two units, so 257 letters, the pair and the NUL also make
    // 260. An empty string needs 1 for the NUL alone.
    const Case cases[] = {
        {std::string(259, 'a'), 260},
        {std::string(260, 'a'), 261},
        {std::string(257, 'a') + emoji, 260},
        {std::string(258, 'a') + emoji, 261},
        {std::string(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units_with_nul);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.text.c_str(), -1, nullptr, 0), c.units_with_nul);

        WCHAR buffer[260];
        SetLastError(ERROR_SUCCESS);
        int written = MultiByteToWideChar(CP_UTF8, 0, c.text.c_str(), -1, buffer, 260);
        // Cases that fit must return the count including the NUL and end with a NUL; the others
        // must write nothing and report ERROR_INSUFFICIENT_BUFFER.
        if (c.units_with_nul <= 260) {
            ASSERT_EQ(written, c.units_with_nul);
            EXPECT_EQ(buffer[written - 1], u'\0');
            auto reference = iconv_convert(c.text, "UTF-8", "UTF-16LE", true);
            EXPECT_EQ(as_bytes(std::u16string(buffer, static_cast<std::size_t>(written - 1))), *reference);
        } else {
            EXPECT_EQ(written, 0);
            EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        }
    }
}

TEST(WideCharToMultiByte, MinusOneCountsTheNulAndTooSmallBuffersFail) {
    const WCHAR* text = u"\u20AC\U0001F600";
    // The euro sign takes 3 bytes and U+1F600 takes 4, so with the NUL the count is 8; a 7-byte
    // buffer is one byte short.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 8);
    char exact[8];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, exact, 8, nullptr, nullptr), 8);
    EXPECT_STREQ(exact, "\xE2\x82\xAC\xF0\x9F\x98\x80");

    char small[7];
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, small, 7, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(CodePageConversions, RefusedCallsSetTheLastError) {
    WCHAR wide[8];
    char narrow[8];
    BOOL used = FALSE;
    struct Case {
        const char* name;
        std::function<int()> call;
        DWORD error;
    };
    // These cover a code page other than UTF-8, unknown flags, a null or zero-length source, a
    // null destination with a non-zero size, a negative size, and either default-character
    // argument given for UTF-8. Each must return 0 with the listed error.
    const Case cases[] = {
        {"other code page", [&] { return MultiByteToWideChar(1252, 0, "a", -1, wide, 8); }, ERROR_INVALID_PARAMETER},
        {"flags", [&] { return MultiByteToWideChar(CP_UTF8, 8, "a", -1, wide, 8); }, ERROR_INVALID_FLAGS},
        {"null source", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 8); }, ERROR_INVALID_PARAMETER},
        {"empty source", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 8); }, ERROR_INVALID_PARAMETER},
        {"null destination", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", -1, nullptr, 8); },
         ERROR_INVALID_PARAMETER},
        {"negative size", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", -1, wide, -2); }, ERROR_INVALID_PARAMETER},
        {"default char", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", -1, narrow, 8, "?", nullptr); },
         ERROR_INVALID_PARAMETER},
        {"used default", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", -1, narrow, 8, nullptr, &used); },
         ERROR_INVALID_PARAMETER},
        {"wide flags", [&] { return WideCharToMultiByte(CP_UTF8, 0x80, u"a", -1, narrow, 8, nullptr, nullptr); },
         ERROR_INVALID_FLAGS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the error first shows that the refused call itself set it.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(Towlower, ChangesOnlyAsciiWhateverTheLocale) {
    // The assertion proves the C library lowercases À in this locale, so the unqualified calls
    // below show that the stub leaves À and Cyrillic А unchanged and maps only A to Z.
    ASSERT_NE(std::setlocale(LC_ALL, "en_US.UTF-8"), nullptr);
    ASSERT_EQ(::towlower(static_cast<wint_t>(0xC0)), 0xE0u) << "the C library's mapping follows the locale";
    EXPECT_EQ(towlower(u'A'), u'a');
    EXPECT_EQ(towlower(u'Z'), u'z');
    EXPECT_EQ(towlower(u'@'), u'@');
    EXPECT_EQ(towlower(u'['), u'[');
    EXPECT_EQ(towlower(u'a'), u'a');
    EXPECT_EQ(towlower(u'\u00C0'), u'\u00C0');
    EXPECT_EQ(towlower(u'\u0410'), u'\u0410');
    // Restores the C locale so the later tests do not depend on this one.
    std::setlocale(LC_ALL, "C");
}
