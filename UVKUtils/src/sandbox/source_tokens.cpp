/*
 * Splits Lua source into tokens one call at a time. SourceScanner keeps a single position, skips
 * whitespace and comments before each token, then chooses the token's kind from its first
 * character. It reads the token with the long-bracket, quoted-string or number helpers below. Each
 * token gets its span and either its decoded bytes or its numeric value. nextStart shows where the
 * next token begins, leaving it unread, and isReservedWord stands apart, matching a name against
 * Lua's reserved words.
 */
#include "source_tokens.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lu::sandbox {
namespace {

// Space plus '\t' through '\r', which takes in tab, newline, vertical tab, form feed and carriage
// return.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_'; }
bool isNewline(char c) { return c == '\n' || c == '\r'; }

// The level of the long bracket "[" "="* "[" that opens at `at`, or -1 when none does.
int longBracketLevel(std::string_view source, std::size_t at) {
    std::size_t i = at + 1;
    while (i < source.size() && source[i] == '=')
        ++i;
    // For "[==[" the scan stops at offset 3, which holds '[', so the level is 2; "[=x" gives -1.
    return i < source.size() && source[i] == '[' ? static_cast<int>(i - at - 1) : -1;
}

// Past a newline at `at`: "\n\r" and "\r\n" are one.
std::size_t skipNewline(std::string_view source, std::size_t at) {
    const char first = source[at++];
    // Only a pair of different newline characters counts once, so "\r\n" advances two, while
    // "\n\n" advances one and leaves the second newline to the caller.
    if (at < source.size() && isNewline(source[at]) && source[at] != first)
        ++at;
    return at;
}

// The long bracket of `level` that opens at `at`: its end (past the closing bracket, or the source's end) and,
// when asked, its content as the lexer keeps it (a first newline dropped, each newline one "\n").
std::size_t readLongBracket(std::string_view source, std::size_t at, int level, std::string* content) {
    // Content begins past the opening '[', the level's '=' signs and the second '[': at + 3 for
    // level 1.
    std::size_t i = at + static_cast<std::size_t>(level) + 2;
    if (i < source.size() && isNewline(source[i]))
        i = skipNewline(source, i);
    while (i < source.size()) {
        const char c = source[i];
        if (c == ']') {
            std::size_t j = i + 1;
            while (j < source.size() && source[j] == '=')
                ++j;
            // A ']' with a different count of '=' does not close, as "]=]" inside a level-2
            // string, and its characters stay in the content.
            if (j < source.size() && source[j] == ']' && j - i - 1 == static_cast<std::size_t>(level))
                return j + 1;
        }
        if (isNewline(c)) {
            if (content)
                *content += '\n';
            i = skipNewline(source, i);
            continue;
        }
        if (content)
            *content += c;
        ++i;
    }
    // An unclosed bracket takes in the rest of the source.
    return source.size();
}

// The quoted string that opens at `at`: its end (past the closing quote, or where the lexer stops reading it) and
// its content, escapes undone.
std::size_t readQuotedString(std::string_view source, std::size_t at, std::string& content) {
    const char quote = source[at];
    std::size_t i = at + 1;
    while (i < source.size() && source[i] != quote) {
        char c = source[i];
        // An unescaped newline ends the string before it, so the newline is left for the next
        // token.
        if (isNewline(c))
            return i;
        if (c != '\\') {
            content += c;
            ++i;
            continue;
        }
        // A backslash as the last character ends the string there.
        if (++i == source.size())
            return i;
        c = source[i];
        static constexpr std::string_view kEscapes = "abfnrtv", kMeanings = "\a\b\f\n\r\t\v";
        if (const std::size_t e = kEscapes.find(c); e != std::string_view::npos) {
            content += kMeanings[e];
            ++i;
        } else if (isNewline(c)) {
            content += '\n';
            i = skipNewline(source, i);
        } else if (isDigit(c)) {
            int value = 0;
            // At most three digits are read, so "\0657" gives the byte 65 followed by the
            // character '7'.
            for (int digits = 0; digits < 3 && i < source.size() && isDigit(source[i]); ++digits)
                value = 10 * value + (source[i++] - '0');
            content += static_cast<char>(value);
        } else {
            content += c;
            ++i;
        }
    }
    // Past the closing quote, or at the source's end when the loop ran out without one.
    return std::min(i + 1, source.size());
}

// The number as the lexer reads it (decimal through strtod, else hexadecimal), 0 when it refuses it.
double numberValue(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str())
        return 0;
    // When strtod stops at an 'x', as after the 0 of a hexadecimal text, the whole text is read
    // again in base 16.
    if (*end == 'x' || *end == 'X')
        value = static_cast<double>(std::strtoul(text.c_str(), &end, 16));
    // Anything left unread, as in "3abc", makes the value 0.
    return *end == '\0' ? value : 0;
}

}  // namespace

bool isReservedWord(std::string_view name) {
    static constexpr std::string_view kReserved[] = {
        "and", "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "if",   "in",
        "local", "nil", "not", "or",   "repeat", "return", "then",  "true", "until",    "while"};
    return std::find(std::begin(kReserved), std::end(kReserved), name) != std::end(kReserved);
}

void SourceScanner::skipSpaceAndComments() {
    while (at_ < source_.size()) {
        if (isSpace(source_[at_])) {
            ++at_;
        } else if (source_.compare(at_, 2, "--") == 0) {
            const std::size_t body = at_ + 2;
            // A "--" followed by a long bracket skips to that bracket's close; any other comment
            // ends before the next newline, which the space branch then takes.
            const int level = body < source_.size() && source_[body] == '[' ? longBracketLevel(source_, body) : -1;
            if (level >= 0) {
                at_ = readLongBracket(source_, body, level, nullptr);
            } else {
                const std::size_t line = source_.find_first_of("\n\r", body);
                at_ = line == std::string_view::npos ? source_.size() : line;
            }
        } else {
            return;
        }
    }
}

std::size_t SourceScanner::nextStart() {
    skipSpaceAndComments();
    return at_;
}

bool SourceScanner::next(SourceToken& token) {
    skipSpaceAndComments();
    if (at_ == source_.size())
        return false;
    token.start = at_;
    token.text.clear();
    token.number = 0;
    const char c = source_[at_];
    int level = -1;
    // ".5" starts a number, while a lone '.' or ".." is a symbol.
    if (isDigit(c) || (c == '.' && at_ + 1 < source_.size() && isDigit(source_[at_ + 1]))) {
        token.kind = SourceToken::kNumber;
        while (at_ < source_.size() && (isDigit(source_[at_]) || source_[at_] == '.'))
            ++at_;
        // A sign is taken only right after 'e' or 'E', so "1e-5" is one token, while "1-5" stops
        // at '-'.
        if (at_ < source_.size() && (source_[at_] == 'e' || source_[at_] == 'E')) {
            ++at_;
            if (at_ < source_.size() && (source_[at_] == '+' || source_[at_] == '-'))
                ++at_;
        }
        // Letters, digits and '_' that follow join the number, taking in hexadecimal digits and
        // the 'x'; numberValue gives 0 for any malformed text.
        while (at_ < source_.size() && isWordChar(source_[at_]))
            ++at_;
        token.number = numberValue(std::string(source_.substr(token.start, at_ - token.start)));
    } else if (isWordChar(c)) {
        token.kind = SourceToken::kName;
        while (at_ < source_.size() && isWordChar(source_[at_]))
            ++at_;
        token.text = source_.substr(token.start, at_ - token.start);
    } else if (c == '\'' || c == '"') {
        token.kind = SourceToken::kString;
        at_ = readQuotedString(source_, at_, token.text);
    } else if (c == '[' && (level = longBracketLevel(source_, at_)) >= 0) {
        token.kind = SourceToken::kString;
        at_ = readLongBracket(source_, at_, level, &token.text);
    } else {
        token.kind = SourceToken::kSymbol;
        std::size_t size = 1;
        if (source_.compare(at_, 3, "...") == 0)
            size = 3;
        else if (at_ + 1 < source_.size() && source_[at_ + 1] == (c == '.' ? '.' : '=') && c != '\0' && std::strchr("=~<>.", c))
            size = 2;
        at_ += size;
        token.text = source_.substr(token.start, size);
    }
    token.end = at_;
    return true;
}

}  // namespace lu::sandbox
