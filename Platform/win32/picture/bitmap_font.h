// A 5 x 7 pixel font of the printable ASCII characters, drawn for the dialog pictures.
#pragma once

#include <cstdint>

namespace win32stub::picture {

inline constexpr int glyph_width = 5;
inline constexpr int glyph_height = 7;
inline constexpr int glyph_advance = 6;

// Seven rows, top first; bit 4 of a row is its left column. Characters outside ASCII draw as '?'.
const std::uint8_t* glyph_rows(char16_t c);

}  // namespace win32stub::picture
