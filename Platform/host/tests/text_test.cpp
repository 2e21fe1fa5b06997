/*
 * Checks that hoststub converts between UTF-16 and UTF-8 in both directions, including surrogate
 * pairs, and that ill-formed input in either direction turns into replacement characters instead
 * of failing.
 */
#include "host/text.h"

#include <gtest/gtest.h>

namespace {

TEST(HostText, Utf16AndUtf8RoundTrip) {
    const struct {
        MSTR wide;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"Box01", "Box01"},
        {u"K\u00f6rper \u4e2d", "K\xc3\xb6rper \xe4\xb8\xad"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},  // a surrogate pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hoststub::to_utf8(c.wide), c.utf8);
        EXPECT_EQ(hoststub::from_utf8(c.utf8), c.wide);
    }
}

TEST(HostText, IllFormedInputBecomesReplacementCharacters) {
    // A high surrogate with no low surrogate after it becomes one replacement character, and the
    // following 'z' is kept.
    EXPECT_EQ(hoststub::to_utf8(u"a\xd800z"), "a\xef\xbf\xbdz");
    EXPECT_EQ(hoststub::to_utf8(MSTR(1, u'\xdc00')), "\xef\xbf\xbd");
    // Each case shows how many replacement characters a bad sequence yields: one per byte for the
    // overlong and surrogate forms, two for the cut three-byte sequence, with the next valid byte
    // kept.
    const struct {
        std::string utf8;
        MSTR wide;
    } cases[] = {
        {"a\xff", u"a\xfffd"},
        {"\xc3", u"\xfffd"},                      // cut short
        {"\xc0\xaf", u"\xfffd\xfffd"},            // overlong
        {"\xed\xa0\x80", u"\xfffd\xfffd\xfffd"},  // an encoded surrogate
        {"\xe4\xb8z", u"\xfffd\xfffdz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hoststub::from_utf8(c.utf8), c.wide) << c.utf8;
}

}  // namespace
