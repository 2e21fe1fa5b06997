/*
 * Tests InlineString<N>, which keeps up to N - 1 characters plus a NUL inline and moves to a heap
 * block when more are needed. Every expected capacity follows one rule: growing to a requested
 * size r gives r * 1.8 + 1, truncated. For example, 256 gives 461 and 10 gives 19. A smaller
 * reserve never shrinks the capacity, and a shorter assign keeps the heap block. A failed
 * allocation throws bad_alloc and leaves the text and capacity as they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "kx/inline_string.h"

TEST(InlineString, HoldsInlineUpToNMinusOneThenGrowsByTheFactor) {
    kx::InlineString<256> text;
    text.assign(std::string(255, 'a'));
    EXPECT_TRUE(text.is_inline());
    EXPECT_EQ(text.capacity(), 255u);

    text.reserve(256);
    EXPECT_FALSE(text.is_inline());
    // 256 * 1.8 + 1 = 461.8, truncated to 461.
    EXPECT_EQ(text.capacity(), 461u);
    EXPECT_EQ(text.view(), std::string(255, 'a'));
    EXPECT_EQ(text.c_str()[255], '\0');
}

TEST(InlineString, GrowthCapacities) {
    struct Case {
        std::size_t reserve;
        std::size_t capacity;
    };
    // Starting inline with capacity 1: the first growth goes to the heap, later ones reallocate.
    const Case steps[] = {{1, 1}, {2, 4}, {3, 4}, {10, 19}, {1000, 1801}, {5, 1801}};
    kx::InlineString<2> text;
    text.push_back('x');
    for (const Case& step : steps) {
        text.reserve(step.reserve);
        EXPECT_EQ(text.capacity(), step.capacity) << "reserve " << step.reserve;
        EXPECT_STREQ(text.c_str(), "x");
    }
}

TEST(InlineString, PushBackAcrossTheInlineBoundaryKeepsTheText) {
    kx::InlineString<4> text;
    std::string expected;
    for (char c = 'a'; c <= 'z'; ++c) {
        text.push_back(c);
        expected += c;
        ASSERT_EQ(text.view(), expected);
        ASSERT_EQ(text.c_str()[text.size()], '\0');
    }
}

TEST(InlineString, ShorterAssignKeepsTheHeapBlock) {
    kx::InlineString<8> text;
    text.assign(std::string(20, 'x'));
    // Block address and capacity are recorded so the next checks can show both survive the shorter
    // assign.
    const char* block = text.data();
    const std::size_t capacity = text.capacity();
    text.assign("ab", 2);
    EXPECT_EQ(text.data(), block);
    EXPECT_EQ(text.capacity(), capacity);
    EXPECT_STREQ(text.c_str(), "ab");
}

TEST(InlineString, Erase) {
    struct Case {
        std::size_t first, last;
        const char* result;
    };
    const Case cases[] = {
        {1, 3, "adef"},     // tail moves down
        {0, 6, ""},         // the whole text
        {2, 6, "ab"},       // up to the end
        {6, 8, "abcdef"},   // at the length: nothing
        {9, 12, "abcdef"},  // past the length: nothing
        {4, 9, "abcd"},     // reaching past the end: cut at first
        {3, 3, "abcdef"},   // empty range
    };
    for (const Case& c : cases) {
        kx::InlineString<16> text;
        text.assign("abcdef", 6);
        // erase(first, last) removes the half-open range clamped to the length; a start at or past
        // the length removes nothing.
        text.erase(c.first, c.last);
        EXPECT_STREQ(text.c_str(), c.result) << c.first << ".." << c.last;
        EXPECT_EQ(text.size(), std::string(c.result).size());
    }
}

TEST(InlineString, SixteenBitFormCountsUnits) {
    kx::InlineWString<4> text;
    for (char16_t c : std::u16string(u"path\u00e9")) text.push_back(c);
    EXPECT_EQ(text.view(), u"path\u00e9");
    EXPECT_EQ(text.capacity(), 8u);  // growth to 4 units: 4 * 1.8 + 1
    EXPECT_EQ(text.c_str()[5], u'\0');
}

TEST(InlineString, FailedGrowthKeepsTextAndThrows) {
    // 2^60 bytes cannot be allocated, forcing the failure path on both inline and heap strings.
    const std::size_t huge = std::size_t{1} << 60;

    kx::InlineString<8> inline_text;
    inline_text.assign("abc", 3);
    EXPECT_THROW(inline_text.reserve(huge), std::bad_alloc);
    EXPECT_TRUE(inline_text.is_inline());
    EXPECT_STREQ(inline_text.c_str(), "abc");
    EXPECT_EQ(inline_text.capacity(), 7u);

    kx::InlineString<2> heap_text;
    heap_text.assign("abcdef", 6);
    const std::size_t capacity = heap_text.capacity();
    const char* block = heap_text.data();
    EXPECT_THROW(heap_text.reserve(huge), std::bad_alloc);
    EXPECT_EQ(heap_text.data(), block);
    EXPECT_STREQ(heap_text.c_str(), "abcdef");
    EXPECT_EQ(heap_text.capacity(), capacity);
}
