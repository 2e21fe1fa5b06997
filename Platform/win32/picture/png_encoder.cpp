/*
 * Builds a minimal PNG: the signature, an IHDR chunk, one IDAT chunk with the whole compressed
 * image, and an IEND chunk. Each row is prefixed with filter byte 0 and all rows are deflated in
 * one zlib compress call, whose zlib-wrapped output is the form IDAT carries. Every integer is
 * written big-endian with its chunk CRC from zlib's crc32.
 */
#include "png_encoder.h"

#include <zlib.h>

#include <stdexcept>
#include <string_view>

namespace win32stub::picture {
namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Most significant byte first: 258 is written as 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Length, type, data and the CRC over type and data.
void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers type and data but not the length, so it starts at type_at.
    put_u32(out, static_cast<std::uint32_t>(crc32(0, out.data() + type_at, static_cast<uInt>(out.size() - type_at))));
}

}  // namespace

std::vector<std::uint8_t> encode_png(int width, int height, const std::vector<std::uint8_t>& rgb) {
    std::vector<std::uint8_t> header;
    put_u32(header, static_cast<std::uint32_t>(width));
    put_u32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, truecolour, deflate, no filter, no interlace

    // Each row starts with its filter type, 0 (none).
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> raw;
    raw.reserve((row_bytes + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        // rgb must hold at least width * height * 3 bytes; row y is read from byte y * row_bytes.
        raw.insert(raw.end(), rgb.begin() + y * row_bytes, rgb.begin() + (y + 1) * row_bytes);
    }
    // compressBound is zlib's worst-case output size, so compress has room; the buffer is shrunk
    // to the real size afterwards.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        throw std::runtime_error("cannot compress the picture");
    packed.resize(packed_size);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return png;
}

}  // namespace win32stub::picture
