#include "source_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint32_t> tokens(std::string_view source, std::size_t pieceSize = 4096) {
    const kx::vector<std::uint32_t> counted = lu::sandbox::countTokensPerPiece(source, pieceSize);
    return {counted.begin(), counted.end()};
}

TEST(SourceTokensTest, StringsAreOneTokenCommentsNoneAndEachOperatorCharacterOne) {
    const std::pair<std::string, std::uint32_t> cases[] = {
        {"", 0},
        {"  \t\r\n", 0},
        {"p={a = 1}", 7},
        {"weight_2 = 7.5e+3", 7},
        {"a = 'it''s', b = \"x\\\"y\"", 8},
        {"a = 'unfinished\nb = 1", 6},
        {"a = [[long ]] string]], b = [==[ ]] ]=] ]==]", 10},
        {"a = [=x", 5},
        {"a = 1 -- a comment = 1\nb = 2", 6},
        {"a = 1 --[[ long\ncomment ]] b = 2 --[==[ ]] ]==]", 6},
        {"a = 1 --[ not long\nb", 4},
        {"x == y ~= z ... w", 11},
        {"'" + std::string(1 << 16, 'q') + "'", 1},
        {"elseif x then elseif", 4},
    };
    for (const auto& [source, count] : cases) {
        const std::vector<std::uint32_t> counted = tokens(source);
        std::uint32_t total = 0;
        for (std::uint32_t piece : counted)
            total += piece;
        EXPECT_EQ(total, count) << source.substr(0, 60);
    }
}

TEST(SourceTokensTest, ATokenCountsInThePieceWhereItStarts) {
    EXPECT_EQ(tokens("", 4), std::vector<std::uint32_t>{});
    EXPECT_EQ(tokens("ab cd", 4), (std::vector<std::uint32_t>{2, 0}));
    EXPECT_EQ(tokens("a 'long string' b", 4), (std::vector<std::uint32_t>{2, 0, 0, 0, 1}));
    EXPECT_EQ(tokens("abcdefgh", 4), (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(tokens("a b c d e", 4), (std::vector<std::uint32_t>{2, 2, 1}));
}

}  // namespace
