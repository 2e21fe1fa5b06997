/*
 * Tests FixedString<N>: format writes printf-style text and returns the stored length. Text longer
 * than N characters is cut to N, and a NUL always follows at index N.
 */
#include <gtest/gtest.h>

#include <string>

#include "kx/fixed_string.h"

TEST(FixedString, StoresTheFormattedText) {
    kx::FixedString<128> name;
    EXPECT_EQ(name.format("%s-%d", "join", 42), 7u);
    EXPECT_STREQ(name.c_str(), "join-42");
    EXPECT_EQ(name.view(), "join-42");
}

TEST(FixedString, LongerTextsAreCutAtTheCapacity) {
    const std::string long_text(300, 'q');
    kx::FixedString<256> big;
    EXPECT_EQ(big.format("%s", long_text.c_str()), 256u);
    EXPECT_EQ(big.view(), long_text.substr(0, 256));
    EXPECT_EQ(big.c_str()[256], '\0');

    kx::FixedString<128> small;
    EXPECT_EQ(small.format("%s", long_text.c_str()), 128u);
    EXPECT_EQ(small.size(), 128u);
    EXPECT_EQ(small.view(), long_text.substr(0, 128));

    // Texts of exactly N or N - 1 characters are kept whole.
    EXPECT_EQ(small.format("%s", long_text.substr(0, 128).c_str()), 128u);
    EXPECT_EQ(small.format("%s", long_text.substr(0, 127).c_str()), 127u);
}
