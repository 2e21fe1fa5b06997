// An RGB picture in memory with the few drawing operations a dialog needs; drawing outside it is clipped.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace win32stub::picture {

struct Color {
    std::uint8_t r, g, b;
};

struct Box {
    int left, top, right, bottom;  // right and bottom excluded
};

class Canvas {
public:
    Canvas(int width, int height, Color background);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& rgb() const { return rgb_; }

    void fill(Box box, Color color);
    void frame(Box box, Color color);
    // One line of text with its top-left corner at (x, y), cut at `clip`.
    void text(int x, int y, std::u16string_view line, Color color, Box clip);

private:
    void put(int x, int y, Color color);

    int width_, height_;
    std::vector<std::uint8_t> rgb_;
};

}  // namespace win32stub::picture
