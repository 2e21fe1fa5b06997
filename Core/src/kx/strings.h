// Splitting and replacing on standard strings. Reentrant; results are new standard strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The pieces between occurrences of the whole delimiter. An empty text gives no piece and a delimiter that ends
// the text adds no empty last piece; other empty pieces are kept unless skip_empty. An empty delimiter gives the
// text as the only piece.
std::vector<std::string> split(std::string_view text, std::string_view delimiter, bool skip_empty);
std::vector<std::u16string> split(std::u16string_view text, std::u16string_view delimiter, bool skip_empty);

// Replaces every occurrence of `from`, left to right; inserted text is never searched again. An empty `from`
// changes nothing.
std::u16string& replace_all(std::u16string& text, std::u16string_view from, std::u16string_view to);
