// The pieces a parallel read hands the parser read as one text, with its positions counted across them and a NUL
// at the end however often the parser looks there.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "json_piece_stream.h"

using uvkhost::PieceStream;
using namespace std::string_view_literals;

namespace {

// Takes every character up to the end, checking Tell() against the characters taken.
std::string read_all(PieceStream& stream) {
    std::string text;
    while (stream.Peek() != '\0') {
        EXPECT_EQ(stream.Tell(), text.size());
        text += stream.Take();
    }
    return text;
}

TEST(PieceStream, PiecesReadAsOneTextEmptyOnesSkipped) {
    struct Case {
        std::initializer_list<std::string_view> pieces;
        std::string_view text;
    };
    const Case cases[] = {
        {{"[", "1, 2", "]"}, "[1, 2]"},
        {{"", "ab", ""}, "ab"},
        {{"{\"objects\":[", "]}"}, "{\"objects\":[]}"},
        {{"x"}, "x"},
        {{"", ""}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        PieceStream stream(c.pieces);
        EXPECT_EQ(read_all(stream), c.text);
        EXPECT_EQ(stream.Tell(), c.text.size());
    }
}

TEST(PieceStream, EndGivesNulAndStaysPut) {
    PieceStream stream{"ab", "c"};
    read_all(stream);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stream.Peek(), '\0');
        EXPECT_EQ(stream.Take(), '\0');
        EXPECT_EQ(stream.Tell(), 3u);
    }
}

// The parser takes a NUL for the end of the text: one inside a piece must show, not be skipped.
TEST(PieceStream, NulInsideAPieceIsACharacter) {
    PieceStream stream{"a\0b"sv, "c"};
    EXPECT_EQ(stream.Take(), 'a');
    EXPECT_EQ(stream.Peek(), '\0');
    EXPECT_EQ(stream.Take(), '\0');
    EXPECT_EQ(stream.Tell(), 2u);
    EXPECT_EQ(stream.Take(), 'b');
    EXPECT_EQ(stream.Take(), 'c');
    EXPECT_EQ(stream.Tell(), 4u);
    EXPECT_EQ(stream.Peek(), '\0');
}

// A handler reads ahead in the piece being read and skips what it read; positions count the skipped characters.
TEST(PieceStream, AheadIsTheRestOfThePieceAndSkippedCharactersCount) {
    PieceStream stream{"[", "[1, 2]]", "x"};
    EXPECT_EQ(stream.Take(), '[');
    EXPECT_EQ(stream.ahead(), "[1, 2]]");
    stream.skip(5);
    EXPECT_EQ(stream.Tell(), 6u);
    EXPECT_EQ(stream.ahead(), "]]");
    EXPECT_EQ(stream.Take(), ']');
    EXPECT_EQ(stream.Take(), ']');
    EXPECT_EQ(stream.ahead(), "x");
    EXPECT_EQ(stream.Take(), 'x');
    EXPECT_EQ(stream.Tell(), 9u);
}

}  // namespace
