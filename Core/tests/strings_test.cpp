/*
 * Table-driven tests pin down two string helpers. split cuts text at each whole occurrence of the
 * delimiter and returns no pieces for empty text. A delimiter at the very end adds no empty last
 * piece, and skip_empty drops the other empty pieces. replace_all edits its first argument in
 * place and returns a reference to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/strings.h"

namespace {

// One row of the table: the input, the delimiter, whether empty pieces are dropped, and the exact
// pieces expected.
struct SplitCase {
    const char* text;
    const char* delimiter;
    bool skip_empty;
    std::vector<std::string> pieces;
};

}  // namespace

TEST(Split, PiecesBetweenWholeDelimiters) {
    // Rows such as "a|b-c" with "|-" show that the delimiter matches only as a whole string, never
    // as a set of characters. ",," gives two empty pieces, not three. An empty delimiter returns
    // the text as one piece.
    const SplitCase cases[] = {
        {"", ",", false, {}},
        {"a", ",", false, {"a"}},
        {"a,b,", ",", false, {"a", "b"}},
        {",a", ",", false, {"", "a"}},
        {",a", ",", true, {"a"}},
        {"a,,b", ",", false, {"a", "", "b"}},
        {"a,,b", ",", true, {"a", "b"}},
        {",", ",", false, {""}},
        {",,", ",", false, {"", ""}},
        {",,", ",", true, {}},
        {"a--b", "--", false, {"a", "b"}},
        {"a-b", "--", false, {"a-b"}},
        {"a--", "--", false, {"a"}},
        {"ab-", "--", false, {"ab-"}},
        {"a|b-c", "|-", false, {"a|b-c"}},
        {"RENDER|SHELL||", "|", false, {"RENDER", "SHELL", ""}},
        {"abc", "", false, {"abc"}},
    };
    for (const SplitCase& c : cases) {
        // Names the failing row, because the loop itself reports only the assertion.
        SCOPED_TRACE(std::string("text '") + c.text + "' delimiter '" + c.delimiter + "'");
        EXPECT_EQ(split(c.text, c.delimiter, c.skip_empty), c.pieces);
    }
}

TEST(Split, WideFormFollowsTheSameRules) {
    EXPECT_EQ(split(u"Name: Box\n\nFaces: 12\n", u"\n", false),
              (std::vector<std::u16string>{u"Name: Box", u"", u"Faces: 12"}));
    EXPECT_EQ(split(u"\nx\n\n", u"\n", true), std::vector<std::u16string>{u"x"});
    EXPECT_TRUE(split(u"", u"\n", false).empty());
}

TEST(ReplaceAll, InsertedTextIsNeverSearchedAgain) {
    struct Case {
        std::u16string text, from, to, result;
    };
    // "aaa" with a→aa gives six a's, so the search resumes after each inserted copy. An empty
    // `from` leaves the text unchanged.
    const Case cases[] = {
        {u"aaa", u"a", u"aa", u"aaaaaa"},
        {u"viewer $FILE$ -x $FILE$", u"$FILE$", u"\"C:\\m\\t.uvk\"", u"viewer \"C:\\m\\t.uvk\" -x \"C:\\m\\t.uvk\""},
        {u"abab", u"ab", u"", u""},
        {u"aXbX", u"X", u"XX", u"aXXbXX"},
        {u"none here", u"zz", u"y", u"none here"},
        {u"", u"a", u"b", u""},
        {u"keep", u"", u"x", u"keep"},
    };
    // Each case is copied so that replace_all can modify its text.
    for (Case c : cases) {
        std::u16string& same = replace_all(c.text, c.from, c.to);
        // The returned reference must be the very string passed in.
        EXPECT_EQ(&same, &c.text);
        EXPECT_EQ(c.text, c.result);
    }
}
