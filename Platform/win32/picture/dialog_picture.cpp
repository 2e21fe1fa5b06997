/*
 * Renders a recorded dialog run as a PNG so a test can look at it. dialog_picture_png sizes a
 * canvas from the run's rectangle, adds a title bar when the dialog has a caption, draws each
 * visible control in the order of run.controls, and encodes the result; save_dialog_picture writes
 * those bytes to a file. Controls are told apart by class name, each kind with its own helper; an
 * unknown class is drawn as a frame holding its name. Disabled controls are drawn in grey ink.
 */
#include "win32/testing/dialog_picture.h"

#include <algorithm>
#include <fstream>

#include "bitmap_font.h"
#include "canvas.h"
#include "png_encoder.h"

namespace win32stub::testing {
namespace {

using picture::Box;
using picture::Canvas;
using picture::Color;

// A side above this makes dialog_picture_png return no bytes; at the limit the canvas holds 8192 *
// 8192 * 3 bytes, 192 MiB.
constexpr int max_side = 8192;
constexpr int title_height = 16;
// A 7-pixel glyph plus 3 pixels of spacing gives 10 pixels for each list row and text line.
constexpr int row_height = picture::glyph_height + 3;

constexpr Color face{240, 240, 240};
constexpr Color button_face{225, 225, 225};
constexpr Color white{255, 255, 255};
constexpr Color ink{0, 0, 0};
constexpr Color grey_ink{150, 150, 150};
constexpr Color edge{120, 120, 120};
constexpr Color highlight{0, 90, 200};
constexpr Color title_bar{40, 70, 140};

// The text a control shows: "&&" is an ampersand, a single "&" marks the mnemonic and is not drawn.
std::u16string shown(const std::u16string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // On "&" the next character is pushed instead: "A&&B" gives "A&B" and "&Save" gives
        // "Save"; a lone "&" at the very end has no successor and is kept.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out.push_back(text[i]);
    }
    return out;
}

std::vector<std::u16string> lines_of(const std::u16string& text) {
    // Starting with one empty line makes lines[0] exist even for empty text; "\r\n" splits like
    // "\n", and "a\n" gives two lines, the second empty.
    std::vector<std::u16string> lines(1);
    for (char16_t c : text) {
        if (c == u'\n')
            lines.emplace_back();
        else if (c != u'\r')
            lines.back().push_back(c);
    }
    return lines;
}

int text_width(const std::u16string& line) {
    // The gap after the last glyph is not counted: "OK" is 2 * 6 - 1 = 11 pixels wide, and an
    // empty line is -1.
    return static_cast<int>(line.size()) * picture::glyph_advance - 1;
}

void centred_text(Canvas& canvas, Box box, const std::u16string& line, Color color) {
    // For "OK" in a box from 0 to 75, the text starts at (75 - 11) / 2 = 32; text wider than the
    // box starts left of it and is cut at the box.
    canvas.text(box.left + (box.right - box.left - text_width(line)) / 2,
                box.top + (box.bottom - box.top - picture::glyph_height) / 2, line, color, box);
}

// Lines from the top of a box, inside a padding of 2 pixels.
void text_lines(Canvas& canvas, Box box, const std::vector<std::u16string>& lines, Color color) {
    // Lines that run below the padded box are clipped away by passing inner as the clip.
    const Box inner{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
    for (std::size_t i = 0; i < lines.size(); ++i)
        canvas.text(inner.left, inner.top + static_cast<int>(i) * row_height, lines[i], color, inner);
}

void draw_button(Canvas& canvas, Box box, const ControlState& control, Color color) {
    const DWORD type = control.style & BS_TYPEMASK;
    const std::u16string text = shown(control.text);
    if (type == BS_GROUPBOX) {
        // The frame starts half a glyph down, so the caption sits across its top edge; the
        // face-coloured fill from left + 6 to left + 10 + width breaks the line there, leaving 2
        // pixels on each side of the text drawn at left + 8.
        canvas.frame({box.left, box.top + picture::glyph_height / 2, box.right, box.bottom}, edge);
        canvas.fill({box.left + 6, box.top, box.left + 10 + text_width(text), box.top + picture::glyph_height}, face);
        canvas.text(box.left + 8, box.top, text, color, box);
    } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
        // The 11 x 11 box is centred vertically; a checked box gets a 5 x 5 ink square, inset 3
        // pixels on each side.
        const int top = box.top + (box.bottom - box.top - 11) / 2;
        const Box mark{box.left, top, box.left + 11, top + 11};
        canvas.fill(mark, white);
        canvas.frame(mark, edge);
        if (control.check == BST_CHECKED)
            canvas.fill({mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3}, ink);
        canvas.text(box.left + 15, box.top + (box.bottom - box.top - picture::glyph_height) / 2, text, color, box);
    } else {
        canvas.fill(box, button_face);
        canvas.frame(box, (control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? ink : edge);
        centred_text(canvas, box, text, color);
    }
}

void draw_rows(Canvas& canvas, Box box, const ControlState& control, Color color) {
    canvas.fill(box, white);
    canvas.frame(box, edge);
    const Box inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    for (std::size_t i = 0; i < control.items.size(); ++i) {
        // Row i starts 1 + 10 * i pixels below the inner top; the highlight is cut at
        // inner.bottom, so a row past the box fills nothing and a partial row stays inside the
        // frame.
        const int top = inner.top + 1 + static_cast<int>(i) * row_height;
        const bool selected = static_cast<int>(i) == control.selection;
        if (selected)
            canvas.fill({inner.left, top, inner.right, std::min(top + row_height, inner.bottom)}, highlight);
        canvas.text(inner.left + 2, top + 2, control.items[i], selected ? white : color, inner);
    }
}

void draw_combo(Canvas& canvas, Box box, const ControlState& control, Color color) {
    // A closed drop-down list: its field and its button; the template's height is that of the open list.
    const Box field{box.left, box.top, box.right, std::min(box.bottom, box.top + row_height + 6)};
    canvas.fill(field, white);
    canvas.frame(field, edge);
    // The 12-pixel button sits at the right end but never starts left of the field.
    const Box button{std::max(field.left, field.right - 12), field.top, field.right, field.bottom};
    canvas.fill(button, button_face);
    canvas.frame(button, edge);
    centred_text(canvas, button, u"v", ink);
    // A selection of -1, or any index outside items, shows an empty field.
    const std::u16string text =
        control.selection >= 0 && control.selection < static_cast<int>(control.items.size())
            ? control.items[control.selection]
            : std::u16string();
    // The clip ends at button.left, so long text stops before the button.
    canvas.text(field.left + 3, field.top + 3, text, color, {field.left, field.top, button.left, field.bottom});
}

void draw_spinner(Canvas& canvas, Box box) {
    canvas.fill(box, button_face);
    canvas.frame(box, edge);
    const int middle = (box.top + box.bottom) / 2;
    canvas.fill({box.left, middle, box.right, middle + 1}, edge);
}

void draw_control(Canvas& canvas, int dy, const ControlState& control) {
    // Controls are shifted down by dy so they sit below the title bar when one is drawn.
    const Box box{control.rect.left, control.rect.top + dy, control.rect.right, control.rect.bottom + dy};
    const Color color = control.enabled ? ink : grey_ink;
    const std::u16string& kind = control.class_name;
    if (kind == u"Button") {
        draw_button(canvas, box, control, color);
    } else if (kind == u"Static") {
        const auto lines = lines_of(shown(control.text));
        // SS_CENTER centres only the first line, in a band one glyph high at the top of the box;
        // further lines are not drawn.
        if (control.style & SS_CENTER)
            centred_text(canvas, {box.left, box.top, box.right, box.top + picture::glyph_height}, lines[0], color);
        else
            for (std::size_t i = 0; i < lines.size(); ++i)
                canvas.text(box.left, box.top + static_cast<int>(i) * row_height, lines[i], color, box);
    } else if (kind == u"Edit" || kind == u"CustEdit") {
        // Edit text does not go through shown, so its ampersands are drawn as they are; a
        // read-only edit gets the face colour instead of white.
        canvas.fill(box, control.style & ES_READONLY ? face : white);
        canvas.frame(box, edge);
        auto lines = lines_of(control.text);
        // A single-line edit shows only the text before its first line break.
        if (!(control.style & ES_MULTILINE))
            lines.resize(1);
        text_lines(canvas, box, lines, color);
    } else if (kind == u"ListBox") {
        draw_rows(canvas, box, control, color);
    } else if (kind == u"ComboBox") {
        draw_combo(canvas, box, control, color);
    } else if (kind == u"SpinnerControl") {
        draw_spinner(canvas, box);
    } else {
        canvas.frame(box, edge);
        text_lines(canvas, box, {kind}, grey_ink);
    }
}

}  // namespace

std::vector<std::uint8_t> dialog_picture_png(const DialogRun& run) {
    // WS_CAPTION is two bits and both must be set; WS_BORDER alone, one of them, gives no title
    // bar.
    const bool titled = (run.dialog.style & WS_CAPTION) == WS_CAPTION;
    // The sums are taken in long long so extreme LONG coordinates cannot overflow; a rect from (0,
    // 0) to (300, 200) with a caption gives a 300 x 216 canvas.
    const long long width = static_cast<long long>(run.rect.right) - run.rect.left;
    const long long height = static_cast<long long>(run.rect.bottom) - run.rect.top + (titled ? title_height : 0);
    if (width <= 0 || height <= 0 || width > max_side || height > max_side)
        return {};
    Canvas canvas(static_cast<int>(width), static_cast<int>(height), face);
    const int dy = titled ? title_height : 0;
    if (titled) {
        const Box bar{0, 0, canvas.width(), title_height};
        canvas.fill(bar, title_bar);
        canvas.text(4, (title_height - picture::glyph_height) / 2, run.dialog.title, white, bar);
    }
    // Controls are drawn in order, so a later one paints over an earlier one where they overlap.
    for (const auto& control : run.controls)
        if (control.style & WS_VISIBLE)
            draw_control(canvas, dy, control);
    return picture::encode_png(canvas.width(), canvas.height(), canvas.rgb());
}

// Returns false when no picture can be made or when writing or flushing the file fails; an
// existing file is truncated first.
bool save_dialog_picture(const DialogRun& run, const std::string& path) {
    const auto png = dialog_picture_png(run);
    if (png.empty())
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace win32stub::testing
