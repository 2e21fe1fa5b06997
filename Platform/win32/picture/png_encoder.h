// Encodes an RGB picture (8 bits a channel, rows top first) as a PNG file's bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace win32stub::picture {

std::vector<std::uint8_t> encode_png(int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace win32stub::picture
