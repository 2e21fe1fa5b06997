// The tokens of a Lua 5.1 source, read as its lexer reads them, so that what compiling a text costs can be charged
// a token at a time before the compiler meets it: a long string is one token and a comment none. Names (and the
// reserved words among them) and strings carry the bytes the compiler makes a string of, numbers their value.
// Operators of two or three characters (== ~= <= >= .. ...) are one token; every other character one. A source
// the lexer would refuse is still read to its end, a token at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lu::sandbox {

struct SourceToken {
    enum Kind { kName, kString, kNumber, kSymbol };
    Kind kind = kSymbol;
    // Where it starts and ends in the source.
    std::size_t start = 0;
    std::size_t end = 0;
    // Names, reserved words and symbols: their text; strings: the bytes they stand for, escapes undone.
    std::string text;
    // Numbers: the value the lexer reads (0 for one it refuses).
    double number = 0;
};

class SourceScanner {
public:
    explicit SourceScanner(std::string_view source) : source_(source) {}
    // The next token; false at the end of the source.
    bool next(SourceToken& token);
    // Where the token after the last one given starts (the end of the source when there is none).
    std::size_t nextStart();

private:
    void skipSpaceAndComments();

    std::string_view source_;
    std::size_t at_ = 0;
};

bool isReservedWord(std::string_view name);

}  // namespace lu::sandbox
