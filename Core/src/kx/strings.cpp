/*
 * Splits narrow and UTF-16 text through one template, and replaces substrings in UTF-16 text in
 * place. Both scan left to right with find, resuming just past each match.
 */
#include "kx/strings.h"

namespace {

template <typename Char>
std::vector<std::basic_string<Char>> split_text(std::basic_string_view<Char> text,
                                                std::basic_string_view<Char> delimiter, bool skip_empty) {
    std::vector<std::basic_string<Char>> pieces;
    auto add = [&](std::basic_string_view<Char> piece) {
        if (!piece.empty() || !skip_empty) pieces.emplace_back(piece);
    };
    if (text.empty()) return pieces;
    if (delimiter.empty()) {
        add(text);
        return pieces;
    }
    std::size_t start = 0;
    // The loop ends once start reaches the end, so a trailing delimiter adds no empty last piece:
    // "a,b," split on "," gives "a" and "b".
    while (start < text.size()) {
        std::size_t found = text.find(delimiter, start);
        if (found == text.npos) {
            add(text.substr(start));
            break;
        }
        add(text.substr(start, found - start));
        start = found + delimiter.size();
    }
    return pieces;
}

}  // namespace

std::vector<std::string> split(std::string_view text, std::string_view delimiter, bool skip_empty) {
    return split_text(text, delimiter, skip_empty);
}

std::vector<std::u16string> split(std::u16string_view text, std::u16string_view delimiter, bool skip_empty) {
    return split_text(text, delimiter, skip_empty);
}

std::u16string& replace_all(std::u16string& text, std::u16string_view from, std::u16string_view to) {
    if (from.empty()) return text;
    std::size_t at = 0;
    while ((at = text.find(from, at)) != text.npos) {
        text.replace(at, from.size(), to);
        // Skipping past the inserted text stops a `to` that contains `from` from being replaced
        // again and again.
        at += to.size();
    }
    return text;
}
