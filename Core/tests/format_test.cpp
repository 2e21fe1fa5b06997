/*
 * Tests kx_snprintf against std::snprintf and the length limit of format_string. As with snprintf,
 * kx_snprintf returns the length the full text would have and writes at most size - 1 characters
 * plus a NUL. With size 0 it writes nothing, so a null buffer can be used to measure.
 * format_string returns a std::string of at most 8191 characters.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <string>

#include "kx/format.h"

// The engine is ours, not the C library's, but for these conversions both must print the same text.
#define EXPECT_PRINTS_AS_LIBC(...)                                  \
    do {                                                            \
        char ours[128];                                             \
        char libc[128];                                             \
        int our_length = kx_snprintf(ours, sizeof ours, __VA_ARGS__); \
        int libc_length = std::snprintf(libc, sizeof libc, __VA_ARGS__); \
        EXPECT_STREQ(ours, libc);                                   \
        EXPECT_EQ(our_length, libc_length);                         \
    } while (0)

TEST(KxSnprintf, ConversionsMatchTheCLibrary) {
    EXPECT_PRINTS_AS_LIBC("%s=%s\r\n", "key", "value");
    EXPECT_PRINTS_AS_LIBC("%d.%d.%d.%d", 10, 0, 2, 65535);
    // LLONG_MIN is the one value whose magnitude does not fit in long long.
    EXPECT_PRINTS_AS_LIBC("Out of memory in %s for %lld bytes.", "kx_malloc", static_cast<long long>(LLONG_MIN));
    EXPECT_PRINTS_AS_LIBC("%u %x %X %08x %o", 4000000000u, 0xbeefu, 0xbeefu, 0x12u, 8u);
    EXPECT_PRINTS_AS_LIBC("%" PRIu64 " %" PRId64, UINT64_MAX, INT64_MIN);
    EXPECT_PRINTS_AS_LIBC("[%5s|%-5s|%.2s]", "ab", "ab", "abcdef");
    EXPECT_PRINTS_AS_LIBC("%.3f %f %.0f %e", 3.14159, -0.5, 2.5e10, 12345.678);
    EXPECT_PRINTS_AS_LIBC("%c%c %% %5d|%-5d|%+d", 'o', 'k', 42, 42, 42);
}

TEST(KxSnprintf, CutsToTheBufferAndReturnsTheFullLength) {
    char buffer[8] = "xxxxxxx";
    // With size 4, "hello" keeps "hel" and a NUL at index 3, and the return is still 5. Index 4
    // keeps its old 'x', showing nothing past the size is touched.
    EXPECT_EQ(kx_snprintf(buffer, 4, "%s", "hello"), 5);
    EXPECT_STREQ(buffer, "hel");
    EXPECT_EQ(buffer[4], 'x');

    EXPECT_EQ(kx_snprintf(buffer, 1, "%d", 12345), 5);
    EXPECT_STREQ(buffer, "");

    EXPECT_EQ(kx_snprintf(buffer, 6, "%s", "hello"), 5);
    EXPECT_STREQ(buffer, "hello");
}

TEST(KxSnprintf, SizeZeroOnlyMeasures) {
    char guarded[3] = {'a', 'b', 'c'};
    // "text-1234" measures 9 characters; with size 0 the bytes on both sides of guarded + 1 stay
    // unchanged.
    EXPECT_EQ(kx_snprintf(guarded + 1, 0, "%s-%d", "text", 1234), 9);
    EXPECT_EQ(guarded[0], 'a');
    EXPECT_EQ(guarded[1], 'b');
    EXPECT_EQ(guarded[2], 'c');
    EXPECT_EQ(kx_snprintf(nullptr, 0, "%d", 7), 1);
}

TEST(FormatString, CutsAfter8191Characters) {
    std::string long_text(10000, 'q');
    // The 'e' at index 8190 is the last kept character, proving the cut falls right after it.
    long_text[8190] = 'e';
    std::string formatted = format_string("%s", long_text.c_str());
    ASSERT_EQ(formatted.size(), 8191u);
    EXPECT_EQ(formatted, long_text.substr(0, 8191));

    std::string exact(8191, 'z');
    EXPECT_EQ(format_string("%s", exact.c_str()), exact);
    EXPECT_EQ(format_string("Node %s has %d faces.", "Box01", 12), "Node Box01 has 12 faces.");
    EXPECT_EQ(format_string("%s", ""), "");
}
