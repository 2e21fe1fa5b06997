#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kx/utf8.h"

namespace {

struct DecodeCase {
    std::string bytes;
    std::uint32_t code_point;
    std::size_t consumed;
};

const DecodeCase decode_cases[] = {
    {"A", 0x41, 1},
    {"\xC3\xA9", 0xE9, 2},
    {"\xE2\x82\xAC", 0x20AC, 3},
    {"\xF0\x9F\x98\x80", 0x1F600, 4},
    {"\x80z", 63, 1},
    {"\xBFz", 63, 1},
    {"\xE2(\xA1", 63, 2},
    {std::string("\xE2\x82\0z", 4), 0, 3},
    {"\xC0\x80", 0, 2},
    {"\xED\xA0\x80", 0xD800, 3},
    {"\xF8\x88\x80\x80\x80", 0x200000, 5},
    {"\xFD\xBF\xBF\xBF\xBF\xBF", 0x7FFFFFFF, 6},
    {"\xFE\x80\x80\x80\x80\x80\x80z", 63, 7},
    {"\xFF\x80\x80\x80\x80\x80\x80\x80z", 63, 8},
    {"\xFE" "A", 63, 2},
};

std::string hex(const std::string& bytes) {
    std::string text;
    for (unsigned char b : bytes) {
        text += "0123456789ABCDEF"[b >> 4];
        text += "0123456789ABCDEF"[b & 15];
        text += ' ';
    }
    return text;
}

}  // namespace

TEST(Utf8Decode, CodePointsAndBadSequences) {
    for (const DecodeCase& c : decode_cases) {
        SCOPED_TRACE(hex(c.bytes));
        std::string text = c.bytes + '\0';
        const char* cursor = text.c_str();
        EXPECT_EQ(utf8_decode(&cursor), c.code_point);
        EXPECT_EQ(static_cast<std::size_t>(cursor - text.c_str()), c.consumed);

        // Given every byte, the bounded form reads the same.
        cursor = text.c_str();
        EXPECT_EQ(UTF8_getc(&cursor, c.bytes.size()), c.code_point);
        EXPECT_EQ(static_cast<std::size_t>(cursor - text.c_str()), c.consumed);
    }
}

TEST(Utf8Getc, StopsWhenTheAvailableBytesRunOut) {
    const char euro[] = "\xE2\x82\xAC";
    struct Case {
        std::size_t available;
        std::uint32_t code_point;
        std::size_t consumed;
    };
    const Case cases[] = {{3, 0x20AC, 3}, {2, 0, 2}, {1, 0, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        const char* cursor = euro;
        EXPECT_EQ(UTF8_getc(&cursor, c.available), c.code_point);
        EXPECT_EQ(static_cast<std::size_t>(cursor - euro), c.consumed);
    }
}

TEST(Utf8Encode, SizesAndTheSubstituteByte) {
    struct Case {
        std::uint32_t code_point;
        std::string bytes;
    };
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200000, "?"},
        {0xFFFFFFFF, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code_point);
        char buffer[8] = {};
        char* cursor = buffer;
        EXPECT_EQ(utf8_encode(&cursor, c.code_point), c.bytes.size());
        EXPECT_EQ(std::string(buffer, cursor), c.bytes);

        char exact[8] = {};
        cursor = exact;
        EXPECT_EQ(UTF8_putc(&cursor, c.bytes.size(), c.code_point), c.bytes.size());
        EXPECT_EQ(std::string(exact, cursor), c.bytes);

        char short_buffer[8] = "xxxxxxx";
        cursor = short_buffer;
        EXPECT_EQ(UTF8_putc(&cursor, c.bytes.size() - 1, c.code_point), 0u);
        EXPECT_EQ(cursor, short_buffer);
        EXPECT_STREQ(short_buffer, "xxxxxxx");
    }
}

TEST(Utf8Encode, DecodeGivesBackEveryEncodedCodePoint) {
    for (std::uint32_t code_point = 1; code_point < 0x200000; ++code_point) {
        char buffer[5] = {};
        char* end = buffer;
        std::size_t size = utf8_encode(&end, code_point);
        const char* cursor = buffer;
        ASSERT_EQ(utf8_decode(&cursor), code_point);
        ASSERT_EQ(cursor, buffer + size);
    }
}
