// Joining uniform texts. Each text is a run of Lua table fields; two texts only parse as one table constructor when
// a separator stands between them, and a doubled separator does not parse either.
#pragma once

#include <string>

// Appends the text, then a new line and, unless its last visible character is already ',' or ';', a ';'.
// A text of blanks alone adds nothing.
void appendUniformText(std::string& out, const std::string& text);
