/*
 * Tests that dialog_picture_png turns a recorded dialog run into a PNG and that
 * save_dialog_picture writes those same bytes to a file. decode reads the PNG back with zlib,
 * checking its framing, so tests can ask for the colour at a pixel or in a box. One test draws a
 * hand-built run with one control of each kind and probes pixels inside each control's rectangle,
 * shifted down by the 16-pixel title bar. Another pictures a run recorded from a real
 * DialogBoxIndirectParamW call and compares the saved file. The last checks that empty or
 * oversized areas give no picture and no file.
 */
#include "win32/testing/dialog_picture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "win32.h"

using win32stub::testing::ControlState;
using win32stub::testing::DialogRun;
namespace testing_api = win32stub::testing;

namespace {

struct Pixel {
    std::uint8_t r, g, b;
    bool operator==(const Pixel&) const = default;
};
// The exact colours the tests expect the drawing to use; Pixel compares all three channels, so a
// near miss counts as a different colour.
constexpr Pixel black{0, 0, 0}, white{255, 255, 255}, selection{0, 90, 200}, grey{150, 150, 150};

// PNG stores lengths and sizes most significant byte first, so bytes 00 00 00 C8 read as 200.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Reads back what the writer made, checking the signature, every chunk's CRC and the row filters.
struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    // rgb holds rows top to bottom at three bytes per pixel, with the filter bytes already
    // removed; in a 200-wide picture, (2, 1) starts at (1 * 200 + 2) * 3 = 606. Nothing checks the
    // range, so x and y must lie inside width and height.
    Pixel at(int x, int y) const {
        const auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    // Whether any pixel of the box has the colour.
    bool any(int left, int top, int right, int bottom, Pixel color) const {
        // Right and bottom are exclusive, so a box with left == right or top == bottom tests no
        // pixels and gives false.
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (at(x, y) == color)
                    return true;
        return false;
    }
};

Decoded decode(const std::vector<std::uint8_t>& png) {
    Decoded out;
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(png.size() > 8 && std::equal(std::begin(signature), std::end(signature), png.begin()));
    std::vector<std::uint8_t> packed;
    std::size_t at = 8;
    std::string types;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the 12 bytes
    // of framing around the data.
    while (at + 12 <= png.size()) {
        const std::uint32_t length = be32(&png[at]);
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        types += type + " ";
        const std::uint8_t* data = &png[at + 8];
        // The CRC covers the type and the data but not the length, so it starts 4 bytes in and
        // runs over length + 4 bytes.
        EXPECT_EQ(be32(data + length), crc32(0, &png[at + 4], length + 4)) << type;
        if (type == "IHDR") {
            out.width = static_cast<int>(be32(data));
            out.height = static_cast<int>(be32(data + 4));
            EXPECT_EQ(data[8], 8);  // bits
            EXPECT_EQ(data[9], 2);  // truecolour
        } else if (type == "IDAT") {
            // The zlib stream may be split over several IDAT chunks, so their data is joined
            // before inflating.
            packed.insert(packed.end(), data, data + length);
        }
        at += 12 + length;
    }
    // The walk must land exactly on the end, so trailing bytes or a cut-off last chunk make the
    // test fail.
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(types, "IHDR IDAT IEND ");
    // Each scanline is one filter-type byte followed by 3 bytes per pixel; a width of 200 gives
    // 601 bytes per row.
    const std::size_t row = static_cast<std::size_t>(out.width) * 3 + 1;
    std::vector<std::uint8_t> raw(row * out.height);
    uLongf size = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &size, packed.data(), packed.size()), Z_OK);
    // The inflated size must match exactly, so a picture whose stream is shorter or longer than
    // width and height imply fails here.
    EXPECT_EQ(size, raw.size());
    for (int y = 0; y < out.height; ++y) {
        // Filter type 0 leaves the bytes unchanged, so the rest of the row is copied as it is;
        // other filter types are not undone and are rejected.
        EXPECT_EQ(raw[y * row], 0);
        out.rgb.insert(out.rgb.end(), raw.begin() + y * row + 1, raw.begin() + (y + 1) * row);
    }
    return out;
}

// WS_CHILD and WS_VISIBLE are always added, so a hidden control must clear WS_VISIBLE after this
// returns.
ControlState control(int id, std::u16string kind, DWORD style, RECT rect, std::u16string text = {}) {
    ControlState state;
    state.id = id;
    state.class_name = std::move(kind);
    state.style = style | WS_CHILD | WS_VISIBLE;
    state.rect = rect;
    state.text = std::move(text);
    return state;
}

// A dialog of 200 x 120 client pixels with one control of each kind the pictures know.
DialogRun sample_run() {
    DialogRun run;
    run.dialog.title = u"Material Attributes";
    run.dialog.style = WS_CAPTION | WS_POPUP;
    // A 200 x 120 client area; the picture adds the 16-pixel title bar above it.
    run.rect = {100, 50, 300, 170};
    run.controls.push_back(control(1, u"Button", BS_AUTOCHECKBOX, {10, 10, 90, 22}, u"Z-Bias"));
    run.controls.back().check = BST_CHECKED;
    run.controls.push_back(control(2, u"Button", BS_AUTOCHECKBOX, {10, 30, 90, 42}, u"Shadow"));
    run.controls.push_back(control(3, u"ListBox", LBS_NOTIFY, {100, 10, 190, 60}));
    run.controls.back().items = {u"Event", u"Walk", u"Run"};
    run.controls.back().selection = 1;
    run.controls.push_back(control(4, u"ComboBox", CBS_DROPDOWNLIST, {100, 70, 190, 118}));
    run.controls.back().items = {u"None", u"Blend"};
    run.controls.back().selection = 1;
    // A disabled button is marked both by WS_DISABLED in its style and by the enabled flag.
    run.controls.push_back(control(5, u"Button", BS_PUSHBUTTON | WS_DISABLED, {10, 90, 60, 110}, u"Add"));
    run.controls.back().enabled = false;
    run.controls.push_back(control(6, u"Static", 0, {10, 50, 90, 60}, u"I"));
    run.controls.push_back(control(7, u"Edit", 0, {10, 70, 90, 82}, u"text"));
    run.controls.back().style &= ~WS_VISIBLE;  // hidden: not drawn
    return run;
}

}  // namespace

TEST(DialogPicture, DrawsEachControlWhereAndAsTheRunLeftIt) {
    auto picture = decode(testing_api::dialog_picture_png(sample_run()));
    ASSERT_EQ(picture.width, 200);
    ASSERT_EQ(picture.height, 120 + 16);  // the title bar above the client area
    // Every client coordinate below is moved down by the title bar's height to reach its picture
    // row.
    const int dy = 16;
    // A pixel in the title bar and one just inside the client area must be drawn differently.
    EXPECT_NE(picture.at(1, 1), picture.at(1, dy + 1));
    EXPECT_TRUE(picture.any(0, 0, 200, dy, white));  // the title's text

    // The ticked box is filled in the middle, the other is not.
    EXPECT_EQ(picture.at(15, dy + 15), black);
    EXPECT_EQ(picture.at(15, dy + 35), white);
    // The second list row is the selected one, the first is not.
    EXPECT_TRUE(picture.any(101, dy + 22, 189, dy + 30, selection));
    EXPECT_FALSE(picture.any(101, dy + 12, 189, dy + 20, selection));
    // The combo box shows its chosen row in its field and keeps the open list's height empty.
    EXPECT_TRUE(picture.any(101, dy + 71, 170, dy + 84, black));
    // The combo's rectangle reaches y 118, but from y 90 down no black is drawn, since only the
    // closed field is pictured.
    EXPECT_FALSE(picture.any(100, dy + 90, 190, dy + 118, black));
    // A disabled button's text is grey, with no black in it.
    EXPECT_TRUE(picture.any(11, dy + 91, 59, dy + 109, grey));
    EXPECT_FALSE(picture.any(11, dy + 91, 59, dy + 109, black));
    // "I": its top row is three pixels wide, one pixel in from the glyph's left.
    EXPECT_EQ(picture.at(10, dy + 50), picture.at(14, dy + 50));
    EXPECT_TRUE(picture.at(11, dy + 50) == black && picture.at(13, dy + 50) == black);
    EXPECT_NE(picture.at(10, dy + 50), black);
    // The hidden edit left no trace.
    EXPECT_FALSE(picture.any(10, dy + 70, 90, dy + 82, white));
}

TEST(DialogPicture, PictureOfARealRunAndItsFile) {
    // Clearing the recorded runs first makes index 0 below this dialog's run.
    testing_api::reset_dialogs();
    auto bytes = win32stub::DialogTemplateBuilder(u"Errors", WS_POPUP | WS_CAPTION, 0, 0, 100, 60)
                     .control(IDOK, DIALOG_CLASS_BUTTON, u"&OK", BS_DEFPUSHBUTTON, 25, 40, 50, 14)
                     .control(1049, DIALOG_CLASS_EDIT, u"Error: one\r\n\r\nError: two", ES_MULTILINE | ES_READONLY,
                              5, 5, 90, 30)
                     .bytes();
    // No script is queued, so the runtime answers on its own, and this procedure ends the dialog
    // with whatever command id it receives.
    DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr,
                            [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
                                if (message == WM_COMMAND)
                                    EndDialog(dialog, LOWORD(wParam));
                                return FALSE;
                            },
                            0);
    // The run is copied before the reset clears the records.
    const auto run = testing_api::dialog_runs().at(0);
    testing_api::reset_dialogs();
    const auto png = testing_api::dialog_picture_png(run);
    auto picture = decode(png);
    // The template is 100 x 60 dialog units, which map to 200 x 120 pixels at two pixels per unit;
    // the 16-pixel title bar makes the height 136.
    EXPECT_EQ(picture.width, 200);
    EXPECT_EQ(picture.height, 136);
    // The edit's third line (after an empty one) is drawn two rows below its first.
    EXPECT_TRUE(picture.any(12, 16 + 12, 180, 16 + 19, black));
    EXPECT_FALSE(picture.any(12, 16 + 22, 180, 16 + 29, black));
    EXPECT_TRUE(picture.any(12, 16 + 32, 180, 16 + 39, black));

    const std::string path = ::testing::TempDir() + "dialog_picture_test.png";
    ASSERT_TRUE(testing_api::save_dialog_picture(run, path));
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, png);
    std::remove(path.c_str());
    // Saving fails and reports false when the folder does not exist.
    EXPECT_FALSE(testing_api::save_dialog_picture(run, ::testing::TempDir() + "no/such/folder/x.png"));
}

TEST(DialogPicture, RefusesEmptyAndHugeAreas) {
    DialogRun run = sample_run();
    // The rectangles cover zero width, right left of left, 9000 pixels wide and 9000 pixels tall;
    // each must give an empty PNG and no saved file.
    for (RECT rect : {RECT{0, 0, 0, 10}, RECT{10, 10, 5, 20}, RECT{0, 0, 9000, 10}, RECT{0, 0, 10, 9000}}) {
        run.rect = rect;
        EXPECT_TRUE(testing_api::dialog_picture_png(run).empty());
        EXPECT_FALSE(testing_api::save_dialog_picture(run, ::testing::TempDir() + "never.png"));
    }
}
