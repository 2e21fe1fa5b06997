/*
 * Draws into a packed RGB buffer, three bytes a pixel, rows top first, as encode_png expects.
 * Every drawing call ends in put, which drops pixels outside the picture, so callers may pass
 * boxes and positions that overhang the edges. fill also clamps its loops to the picture, frame is
 * four one-pixel fills, and text sets each glyph's lit pixels that fall inside the clip box.
 */
#include "canvas.h"

#include <algorithm>

#include "bitmap_font.h"

namespace win32stub::picture {

Canvas::Canvas(int width, int height, Color background)
    : width_(width), height_(height), rgb_(static_cast<std::size_t>(width) * height * 3) {
    fill({0, 0, width, height}, background);
}

void Canvas::put(int x, int y, Color color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    // Pixel (x, y) starts at byte (y * width + x) * 3; in a 4-wide picture, (1, 2) starts at byte
    // 27.
    auto* pixel = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    pixel[0] = color.r;
    pixel[1] = color.g;
    pixel[2] = color.b;
}

void Canvas::fill(Box box, Color color) {
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, height_); ++y)
        for (int x = std::max(box.left, 0); x < std::min(box.right, width_); ++x)
            put(x, y, color);
}

// An empty or inverted box draws nothing; a box one pixel wide gets its left and right edges on
// the same column.
void Canvas::frame(Box box, Color color) {
    if (box.right <= box.left || box.bottom <= box.top)
        return;
    fill({box.left, box.top, box.right, box.top + 1}, color);
    fill({box.left, box.bottom - 1, box.right, box.bottom}, color);
    fill({box.left, box.top, box.left + 1, box.bottom}, color);
    fill({box.right - 1, box.top, box.right, box.bottom}, color);
}

void Canvas::text(int x, int y, std::u16string_view line, Color color, Box clip) {
    for (char16_t c : line) {
        const std::uint8_t* rows = glyph_rows(c);
        for (int row = 0; row < glyph_height; ++row)
            for (int column = 0; column < glyph_width; ++column) {
                const int px = x + column, py = y + row;
                // Column 0 tests bit 4 and column 4 tests bit 0, so bit 4 is the left edge of the
                // glyph.
                if ((rows[row] >> (glyph_width - 1 - column)) & 1 && px >= clip.left && px < clip.right &&
                    py >= clip.top && py < clip.bottom)
                    put(px, py, color);
            }
        // An advance of 6 over 5-pixel glyphs leaves one blank column between characters.
        x += glyph_advance;
    }
}

}  // namespace win32stub::picture
