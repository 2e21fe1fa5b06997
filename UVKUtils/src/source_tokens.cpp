#include "source_tokens.h"

#include <algorithm>
#include <string>

namespace lu::sandbox {
namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The level of the long bracket "[" "="* "[" that opens at `at`, or -1 when none does.
int longBracketLevel(std::string_view source, std::size_t at) {
    std::size_t i = at + 1;
    while (i < source.size() && source[i] == '=')
        ++i;
    return i < source.size() && source[i] == '[' ? static_cast<int>(i - at - 1) : -1;
}

// The end of the long bracket of `level` that opens at `at`: past its closing bracket, or the source's end.
std::size_t longBracketEnd(std::string_view source, std::size_t at, int level) {
    std::string close = "]";
    close.append(static_cast<std::size_t>(level), '=');
    close += ']';
    const std::size_t found = source.find(close, at + static_cast<std::size_t>(level) + 2);
    return found == std::string_view::npos ? source.size() : found + close.size();
}

// The end of the quoted string that opens at `at`: past its closing quote, or where Lua stops reading it.
std::size_t shortStringEnd(std::string_view source, std::size_t at) {
    const char quote = source[at];
    std::size_t i = at + 1;
    while (i < source.size() && source[i] != quote && source[i] != '\n')
        i += source[i] == '\\' ? 2 : 1;
    return i < source.size() && source[i] == quote ? i + 1 : std::min(i, source.size());
}

// The end of the comment that opens at `at` ("--"): a long bracket's or the line's.
std::size_t commentEnd(std::string_view source, std::size_t at) {
    const std::size_t body = at + 2;
    if (body < source.size() && source[body] == '[') {
        const int level = longBracketLevel(source, body);
        if (level >= 0)
            return longBracketEnd(source, body, level);
    }
    const std::size_t line = source.find('\n', body);
    return line == std::string_view::npos ? source.size() : line;
}

}  // namespace

kx::vector<std::uint32_t> countTokensPerPiece(std::string_view source, std::size_t pieceSize) {
    kx::vector<std::uint32_t> tokens((source.size() + pieceSize - 1) / pieceSize, 0);
    std::size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (isSpace(c)) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < source.size() && source[i + 1] == '-') {
            i = commentEnd(source, i);
            continue;
        }
        const std::size_t start = i;
        int level = -1;
        if (c == '[' && (level = longBracketLevel(source, i)) >= 0) {
            i = longBracketEnd(source, i, level);
        } else if (c == '\'' || c == '"') {
            i = shortStringEnd(source, i);
        } else if (isWordChar(c)) {
            while (i < source.size() && isWordChar(source[i]))
                ++i;
        } else {
            ++i;
        }
        ++tokens[start / pieceSize];
    }
    return tokens;
}

}  // namespace lu::sandbox
