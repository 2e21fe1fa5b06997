#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "kx/utf8.h"

namespace {

// glibc's iconv as the independent reference; nothing when it refuses the input.
std::optional<std::string> iconv_bytes(const std::string& input, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    std::vector<char> output(input.size() * 2 + 8);
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char* out = output.data();
    std::size_t out_left = output.size();
    std::size_t result = iconv(cd, &in, &in_left, &out, &out_left);
    iconv_close(cd);
    if (result == static_cast<std::size_t>(-1)) return std::nullopt;
    return std::string(output.data(), out);
}

std::string le_bytes(const std::u16string& units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

}  // namespace

TEST(Utf8ToWide, AgreesWithIconvOnValidTextOfAnyLength) {
    const std::string texts[] = {
        "a",
        "Box01",
        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
        repeat("a", 255),
        repeat("b", 256),
        repeat("\xE6\xA8\xA1", 259),
        repeat("\xF0\x90\x80\x80", 130),
        repeat("\xD0\x96", 100000),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 12));
        std::u16string wide = utf8_to_wide(text.c_str());
        EXPECT_EQ(le_bytes(wide), *iconv_bytes(text, "UTF-8", "UTF-16LE"));
        EXPECT_EQ(wide_to_utf8(wide.c_str()), text);
    }
}

TEST(Utf8ToWide, IllFormedInputBecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string wide;
    };
    const Case cases[] = {
        {"a\x80z", u"a\uFFFDz"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
        {"x\xF0\x9F\x98", u"x\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(iconv_bytes(c.utf8, "UTF-8", "UTF-16LE")) << "iconv takes it";
        EXPECT_EQ(utf8_to_wide(c.utf8.c_str()), c.wide);
    }
}

TEST(WideToUtf8, UnpairedSurrogatesBecomeReplacementCharacters) {
    struct Case {
        std::u16string wide;
        std::string utf8;
    };
    const Case cases[] = {
        {u"\xD800", "\xEF\xBF\xBD"},
        {u"a\xDC00\xD83D", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        std::optional<std::string> reference = iconv_bytes(le_bytes(c.wide), "UTF-16LE", "UTF-8");
        bool replaced = c.utf8.find("\xEF\xBF\xBD") != std::string::npos;
        EXPECT_EQ(reference.has_value(), !replaced) << "iconv refuses exactly the unpaired surrogates";
        if (reference) {
            EXPECT_EQ(*reference, c.utf8);
        }
        EXPECT_EQ(wide_to_utf8(c.wide.c_str()), c.utf8);
    }
}

TEST(WideToUtf8, EmptyAndNullGiveEmptyStrings) {
    EXPECT_EQ(wide_to_utf8(u""), "");
    EXPECT_EQ(wide_to_utf8(nullptr), "");
    EXPECT_EQ(utf8_to_wide(""), u"");
    EXPECT_EQ(utf8_to_wide(nullptr), u"");
    EXPECT_EQ(wide_to_utf8(u"stop\0here"), "stop");
}
