#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "kx/utf8.h"

namespace {

// glibc's iconv as the independent reference: the UTF-16LE units of valid UTF-8, nothing for invalid input.
std::optional<std::u16string> iconv_utf16(const std::string& utf8) {
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    std::vector<char> output(utf8.size() * 4 + 4);
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* out = output.data();
    std::size_t out_left = output.size();
    std::size_t result = iconv(cd, &in, &in_left, &out, &out_left);
    iconv_close(cd);
    if (result == static_cast<std::size_t>(-1)) return std::nullopt;
    std::u16string units;
    for (char* at = output.data(); at < out; at += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(at[0]) | static_cast<unsigned char>(at[1]) << 8);
    return units;
}

std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

struct ToUtf16Case {
    const char* name;
    std::string bytes;
    bool stop_on_partial;
    std::size_t room;
    std::u16string units;
    std::uint64_t read;
    std::uint64_t replaced;
};

const ToUtf16Case to_utf16_cases[] = {
    {"ascii", "abc", false, 8, u"abc", 3, 0},
    {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", false, 8, u"\u00E9\u20AC", 5, 0},
    {"four bytes as a pair", "\xF0\x9F\x98\x80", false, 8, u"\U0001F600", 4, 0},
    {"stray continuation", "\x80", false, 8, u"\uFFFD", 1, 1},
    {"lone lead, stopping", "\xC3", true, 8, u"", 0, 0},
    {"lone lead", "\xC3", false, 8, u"\uFFFD", 1, 1},
    {"cut sequence, stopping", "a\xE2\x82", true, 8, u"a", 1, 0},
    {"cut sequence", "a\xE2\x82", false, 8, u"a\uFFFD\uFFFD", 3, 2},
    {"bad second byte", "\xE2(\xA1", false, 8, u"\uFFFD(\uFFFD", 3, 2},
    {"bad third byte", "\xE2\x82(", false, 8, u"\uFFFD(", 3, 1},
    {"U+FFFD in the source counts", "\xEF\xBF\xBD", false, 8, u"\uFFFD", 3, 1},
    {"five-byte lead", "\xF8\x88", false, 8, u"\uFFFD\uFFFD", 2, 2},
    {"above U+10FFFF", "\xF4\x90\x80\x80", false, 8, u"\uFFFD", 4, 1},
    {"overlong passes", "\xC0\x80", false, 8, std::u16string(1, u'\0'), 2, 0},
    {"encoded surrogate passes", "\xED\xA0\x80", false, 8, u"\xD800", 3, 0},
    {"destination full", "abc", false, 2, u"ab", 2, 0},
    {"pair without room for both units", "a\xF0\x9F\x98\x80", false, 2, u"a", 1, 0},
    {"no room", "abc", false, 0, u"", 0, 0},
};

}  // namespace

TEST(Utf8ToUtf16, ReplacementRules) {
    for (const ToUtf16Case& c : to_utf16_cases) {
        SCOPED_TRACE(c.name);
        char16_t buffer[8];
        kx::utf8_result result = utf8_to_utf16(buffer, buffer + c.room, c.bytes, c.stop_on_partial);
        EXPECT_EQ(std::u16string(buffer, result.written), c.units);
        EXPECT_EQ(result.read, c.read);
        EXPECT_EQ(result.replaced, c.replaced);
    }
}

TEST(Utf8ToUtf16, AgreesWithIconvUpToThe260UnitPathBuffer) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    struct Case {
        const char* name;
        std::string text;
        std::uint64_t written;
        std::uint64_t read;
    };
    const Case cases[] = {
        {"259 units", std::string(259, 'a'), 259, 259},
        {"260 units", std::string(260, 'b'), 260, 260},
        {"261 units, cut", std::string(261, 'c'), 260, 260},
        {"pair ends at 260", std::string(258, 'd') + emoji, 260, 262},
        {"pair would cross 260", std::string(259, 'e') + emoji, 259, 259},
        {"two-byte characters", repeat("\xC3\xA9", 300), 260, 520},
        {"mixed", "C:\\\xD0\x9C\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB8\\\xE6\xA8\xA1\xE5\x9E\x8B" + emoji + ".uvk", 18,
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t buffer[260];
        kx::utf8_result result = utf8_to_utf16(buffer, buffer + 260, c.text, false);
        EXPECT_EQ(result.written, c.written);
        EXPECT_EQ(result.read, c.read);
        EXPECT_EQ(result.replaced, 0u);
        std::optional<std::u16string> reference = iconv_utf16(c.text);
        ASSERT_TRUE(reference);
        EXPECT_EQ(std::u16string(buffer, result.written), reference->substr(0, result.written));
        EXPECT_EQ(utf8_to_wstring(c.text), *reference);
        EXPECT_EQ(utf8_length(c.text), reference->size());
    }
}

TEST(Utf8ToUtf16, InvalidInputAgainstIconv) {
    // Ill-formed input is replaced where iconv refuses it, except overlong forms and encoded surrogates,
    // which these converters let through.
    struct Case {
        std::string bytes;
        std::u16string units;
        bool let_through;
    };
    const Case cases[] = {
        {"a\x80z", u"a\uFFFDz", false},
        {"\xE2\x82" "A", u"\uFFFDA", false},
        {"\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD", false},
        {"\xFE\xFF", u"\uFFFD\uFFFD", false},
        {"\xF5\x80\x80\x80", u"\uFFFD", false},
        {"\xC1\xBF", u"\u007F", true},
        {"\xED\xB0\x80", u"\xDC00", true},
        {"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600", true},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(iconv_utf16(c.bytes)) << "iconv takes " << c.bytes;
        std::u16string units = utf8_to_wstring(c.bytes);
        EXPECT_EQ(units, c.units);
        EXPECT_EQ(utf8_measure(c.bytes, false).replaced > 0, !c.let_through);
        if (!c.let_through) {
            std::u16string kept = units;
            std::erase(kept, u'\xFFFD');
            std::string valid_part;
            for (char16_t u : kept) valid_part += static_cast<char>(u);
            EXPECT_EQ(*iconv_utf16(valid_part), kept);
        }
    }
}

TEST(Utf16ToUtf8, StopsAtTheFirstCharacterThatDoesNotFit) {
    struct Case {
        const char* name;
        std::u16string units;
        std::size_t room;
        std::string bytes;
        std::uint64_t read;
    };
    const Case cases[] = {
        {"euro without room", u"\u20AC", 2, "", 0},
        {"euro after a", u"a\u20AC", 3, "a", 1},
        {"euro with room", u"a\u20AC", 4, "a\xE2\x82\xAC", 2},
        {"pair without room", u"\U0001F600", 3, "", 0},
        {"pair", u"\U0001F600", 4, "\xF0\x9F\x98\x80", 2},
        {"lone high surrogate", u"\xD800" "A", 8, "\xED\xA0\x80" "A", 2},
        {"reversed pair", u"\xDC00\xD800", 8, "\xED\xB0\x80\xED\xA0\x80", 2},
        {"two bytes", u"\u00E9\u07FF", 8, "\xC3\xA9\xDF\xBF", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[8];
        kx::utf8_result result = utf16_to_utf8(buffer, buffer + c.room, c.units);
        EXPECT_EQ(std::string(buffer, result.written), c.bytes);
        EXPECT_EQ(result.read, c.read);
        EXPECT_EQ(result.replaced, 0u);
    }
}

TEST(Utf16ToUtf8, RoundTripKeepsEveryByteOfWellFormedAndSurrogateText) {
    const std::string text = "plain \xC3\xA9\xE2\x82\xAC \xF0\x9F\x98\x80\xF4\x8F\xBF\xBF \xED\xA0\x80 end";
    std::u16string units = utf8_to_wstring(text);
    std::string back(text.size(), '\0');
    kx::utf8_result result = utf16_to_utf8(back.data(), back.data() + back.size(), units);
    EXPECT_EQ(result.written, text.size());
    EXPECT_EQ(result.read, units.size());
    EXPECT_EQ(back, text);
}

TEST(Utf8Measure, AgreesWithTheConversionAcrossChunks) {
    std::string text = "a";
    for (int i = 0; i < 100; ++i) text += "\xF0\x9F\x98\x80\xC3\xA9\x80";
    kx::utf8_result measured = utf8_measure(text, false);
    EXPECT_EQ(measured.written, 1u + 100 * 4);
    EXPECT_EQ(measured.read, text.size());
    EXPECT_EQ(measured.replaced, 100u);
    EXPECT_EQ(utf8_length(text), measured.written);

    std::u16string units(measured.written, u'\0');
    EXPECT_EQ(utf8_to_utf16(units.data(), units.data() + units.size(), text, false), measured);
}

TEST(Utf8Measure, CutSequenceAtTheEndWhenStopping) {
    EXPECT_EQ(utf8_measure("ab\xE2\x82", true), (kx::utf8_result{2, 3, 1}));
    EXPECT_EQ(utf8_measure("ab\xE2\x82", false), (kx::utf8_result{4, 4, 2}));
    EXPECT_EQ(utf8_measure("", true), (kx::utf8_result{0, 0, 0}));
    EXPECT_EQ(utf8_length("a\xE2\x82\xAC\xF0\x9F\x98\x80"), 4u);
}

TEST(ForEachUtf16Chunk, ChunksOfAtMost32UnitsNeverSplitAPair) {
    std::string text = "a";
    for (int i = 0; i < 40; ++i) text += "\xF0\x9F\x98\x80";
    std::u16string joined;
    std::uint64_t read = 0;
    std::vector<std::size_t> sizes;
    EXPECT_TRUE(for_each_utf16_chunk(text, [&](const char16_t* begin, const char16_t* end,
                                               const kx::utf8_result& chunk) {
        sizes.push_back(static_cast<std::size_t>(end - begin));
        EXPECT_EQ(chunk.written, sizes.back());
        EXPECT_FALSE(end[-1] >= 0xD800 && end[-1] <= 0xDBFF) << "chunk ends inside a pair";
        joined.append(begin, end);
        read += chunk.read;
        return true;
    }));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{31, 32, 18}));
    EXPECT_EQ(joined, utf8_to_wstring(text));
    EXPECT_EQ(read, text.size());

    int calls = 0;
    EXPECT_FALSE(for_each_utf16_chunk(std::string(70, 'x'), [&](auto, auto, auto&) { return ++calls == 5; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(for_each_utf16_chunk("", [&](auto, auto, auto&) { return ++calls, false; }));
    EXPECT_EQ(calls, 1);
}

TEST(TransformUtf8, MapsEveryUnitAndWritesNoNul) {
    const std::string source = "\xC3\x80" "B\xF0\x9F\x98\x80\xE1\xBA\x9E";  // À B U+1F600 U+1E9E
    char buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    kx::utf8_result result = kx::transform_utf8(buffer, buffer + sizeof buffer, source, simple_case_fold);
    EXPECT_EQ(std::string(buffer, result.written), "\xC3\xA0" "b\xF0\x9F\x98\x80\xC3\x9F");
    EXPECT_EQ(result.read, source.size());
    EXPECT_EQ(result.replaced, 0u);
    EXPECT_EQ(buffer[result.written], '#');
}

TEST(TransformUtf8, StopsWhereTheNextCharacterDoesNotFit) {
    // The euro is the 32nd unit, the last of the first chunk; "b" starts the second.
    const std::string source = std::string(31, 'a') + "\xE2\x82\xAC" "b";
    char buffer[32];
    kx::utf8_result result = kx::transform_utf8(buffer, buffer + 32, source, simple_case_fold);
    EXPECT_EQ(std::string(buffer, result.written), std::string(31, 'a'));

    char full[34];
    result = kx::transform_utf8(full, full + 34, source, simple_case_fold);
    EXPECT_EQ(std::string(full, result.written), source.substr(0, 34));
    EXPECT_EQ(result.read, 34u) << "whole chunks count as read";

    result = kx::transform_utf8(full, full, source, simple_case_fold);
    EXPECT_EQ(result, (kx::utf8_result{0, 0, 0}));
}
