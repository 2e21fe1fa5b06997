// Checks that a scene file's texts are Unicode, shared by every parser so that all refuse the same texts.
#pragma once

#include <string_view>

namespace uvkhost {

// Well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool valid_utf8(std::string_view text);

// A string's text as written between its quotes, its escapes checked by a parser already: false when a "\u"
// escape of a surrogate is not a high one followed at once by a low one. A parser may decode such a half to
// other characters, so its decoded text cannot tell.
bool surrogates_paired(std::string_view written);

}  // namespace uvkhost
