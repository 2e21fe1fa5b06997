/*
 * Checks SourceScanner, which splits Lua source into names, strings, numbers and symbols, skipping
 * whitespace and comments. The first test compares whole token lists, each written by tokens() as
 * a kind letter and its text. The second follows one source token by token, checking byte ranges
 * and where the next token starts.
 */
#include "source_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lu::sandbox::SourceScanner;
using lu::sandbox::SourceToken;

// Each token as kind letter and text (numbers as their value): N name, S string, # number, Y symbol.
std::vector<std::string> tokens(std::string_view source) {
    std::vector<std::string> out;
    SourceScanner scanner(source);
    SourceToken token;
    while (scanner.next(token)) {
        switch (token.kind) {
            case SourceToken::kName: out.push_back("N" + token.text); break;
            case SourceToken::kString: out.push_back("S" + token.text); break;
            case SourceToken::kNumber: {
                char value[32];
                // Numbers are compared by value in "%.14g", so 0x1F shows as 31 and 7.5e+3 as
                // 7500.
                std::snprintf(value, sizeof value, "%.14g", token.number);
                out.push_back(std::string("#") + value);
                break;
            }
            case SourceToken::kSymbol: out.push_back("Y" + token.text); break;
        }
    }
    return out;
}

using Tokens = std::vector<std::string>;

TEST(SourceTokensTest, ReadsTokensAsTheLexerDoes) {
    // Cases include a doubled quote closing one string and opening another, an unfinished string
    // stopping at its newline, a long string dropping its first newline, "[=x" read as symbols,
    // and keywords read as names.
    const std::pair<std::string, Tokens> cases[] = {
        {"", {}},
        {"  \t\r\n", {}},
        {"p={a = 1}", {"Np", "Y=", "Y{", "Na", "Y=", "#1", "Y}"}},
        {"weight_2 = 7.5e+3", {"Nweight_2", "Y=", "#7500"}},
        {"x = .5, y = 0x1F, z = 3e", {"Nx", "Y=", "#0.5", "Y,", "Ny", "Y=", "#31", "Y,", "Nz", "Y=", "#0"}},
        {"a = 'it''s'", {"Na", "Y=", "Sit", "Ss"}},
        {R"(b = "x\"y\65\n\\")", {"Nb", "Y=", "Sx\"yA\n\\"}},
        {"a = 'unfinished\nb = 1", {"Na", "Y=", "Sunfinished", "Nb", "Y=", "#1"}},
        {"a = [[\nlong\r\n]] string]]", {"Na", "Y=", "Slong\n", "Nstring", "Y]", "Y]"}},
        {"b = [==[ ]] ]=] ]==]", {"Nb", "Y=", "S ]] ]=] "}},
        {"a = [=x", {"Na", "Y=", "Y[", "Y=", "Nx"}},
        {"a = 1 -- a comment = 1\nb", {"Na", "Y=", "#1", "Nb"}},
        {"a --[[ long\ncomment ]] b --[==[ ]] ]==]", {"Na", "Nb"}},
        {"a --[ not long\nb", {"Na", "Nb"}},
        {"x == y ~= z ... w .. v <= >= < >", {"Nx", "Y==", "Ny", "Y~=", "Nz", "Y...", "Nw", "Y..", "Nv", "Y<=", "Y>=", "Y<", "Y>"}},
        {"elseif x then", {"Nelseif", "Nx", "Nthen"}},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(tokens(source), expected) << source;
}

TEST(SourceTokensTest, EachTokenKnowsWhereItLiesAndWhereTheNextStarts) {
    SourceScanner scanner("ab  'c d' -- x\n  e");
    SourceToken token;
    ASSERT_TRUE(scanner.next(token));
    // end is one past the last byte: "ab" covers 0 to 2.
    EXPECT_EQ(token.start, 0u);
    EXPECT_EQ(token.end, 2u);
    EXPECT_EQ(scanner.nextStart(), 4u);
    ASSERT_TRUE(scanner.next(token));
    EXPECT_EQ(token.start, 4u);
    EXPECT_EQ(token.end, 9u);
    // Past the space, the "-- x" comment and its newline, the next token starts at 17.
    EXPECT_EQ(scanner.nextStart(), 17u);
    ASSERT_TRUE(scanner.next(token));
    EXPECT_EQ(token.text, "e");
    EXPECT_FALSE(scanner.next(token));
    // With no token left, nextStart is the source's length.
    EXPECT_EQ(scanner.nextStart(), 18u);
}

}  // namespace
