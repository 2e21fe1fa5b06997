#include "win32/dialog_template_builder.h"

#include <cstring>

namespace win32stub {
namespace {

class Writer {
public:
    template <class T>
    void put(T value) {
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
    void text(std::u16string_view value) {
        for (char16_t unit : value)
            put<char16_t>(unit);
        put<char16_t>(0);
    }
    void align4() {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    std::vector<std::uint8_t> bytes;
};

}  // namespace

DialogTemplateBuilder::DialogTemplateBuilder(std::u16string_view title, DWORD style, short x, short y, short cx,
                                             short cy)
    : title_(title), style_(style), x_(x), y_(y), cx_(cx), cy_(cy) {}

DialogTemplateBuilder& DialogTemplateBuilder::font(WORD points, std::u16string_view face) {
    style_ |= DS_SETFONT;
    points_ = points;
    face_ = face;
    return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::control(DWORD id, WORD class_atom, std::u16string_view text,
                                                      DWORD style, short x, short y, short cx, short cy,
                                                      DWORD ex_style) {
    items_.push_back({id, style | WS_CHILD | WS_VISIBLE, ex_style, x, y, cx, cy, class_atom, {}, std::u16string(text)});
    return *this;
}

DialogTemplateBuilder& DialogTemplateBuilder::control(DWORD id, std::u16string_view class_name,
                                                      std::u16string_view text, DWORD style, short x, short y,
                                                      short cx, short cy, DWORD ex_style) {
    items_.push_back({id, style | WS_CHILD | WS_VISIBLE, ex_style, x, y, cx, cy, 0, std::u16string(class_name),
                      std::u16string(text)});
    return *this;
}

std::vector<std::uint8_t> DialogTemplateBuilder::bytes() const {
    Writer out;
    out.put<WORD>(1);
    out.put<WORD>(0xFFFF);
    out.put<DWORD>(0);  // help id
    out.put<DWORD>(0);  // extended style
    out.put<DWORD>(style_);
    out.put<WORD>(static_cast<WORD>(items_.size()));
    out.put<short>(x_);
    out.put<short>(y_);
    out.put<short>(cx_);
    out.put<short>(cy_);
    out.put<WORD>(0);  // no menu
    out.put<WORD>(0);  // the dialog class
    out.text(title_);
    if (style_ & DS_SETFONT) {
        out.put<WORD>(points_);
        out.put<WORD>(400);
        out.put<std::uint8_t>(0);
        out.put<std::uint8_t>(1);
        out.text(face_);
    }
    for (const auto& item : items_) {
        out.align4();
        out.put<DWORD>(0);
        out.put<DWORD>(item.ex_style);
        out.put<DWORD>(item.style);
        out.put<short>(item.x);
        out.put<short>(item.y);
        out.put<short>(item.cx);
        out.put<short>(item.cy);
        out.put<DWORD>(item.id);
        if (item.class_atom) {
            out.put<WORD>(0xFFFF);
            out.put<WORD>(item.class_atom);
        } else {
            out.text(item.class_name);
        }
        out.text(item.text);
        out.put<WORD>(0);  // no creation data
    }
    return std::move(out.bytes);
}

}  // namespace win32stub
