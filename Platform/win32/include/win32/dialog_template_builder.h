// Writes extended dialog templates as a resource compiler lays them out, so a module can declare its dialogs in
// code and register them (win32/resources.h). Every control gets WS_CHILD | WS_VISIBLE besides its own style, as
// a resource script's controls do. Coordinates are dialog units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win32/dialogs.h"

namespace win32stub {

class WIN32STUB_API DialogTemplateBuilder {
public:
    DialogTemplateBuilder(std::u16string_view title, DWORD style, short x, short y, short cx, short cy);

    // Gives the dialog a font (and DS_SETFONT).
    DialogTemplateBuilder& font(WORD points, std::u16string_view face);
    // A control of a predefined class (DIALOG_CLASS_BUTTON, ...).
    DialogTemplateBuilder& control(DWORD id, WORD class_atom, std::u16string_view text, DWORD style, short x,
                                   short y, short cx, short cy, DWORD ex_style = 0);
    // A control of a class given by name (a host custom control, for instance).
    DialogTemplateBuilder& control(DWORD id, std::u16string_view class_name, std::u16string_view text, DWORD style,
                                   short x, short y, short cx, short cy, DWORD ex_style = 0);

    std::vector<std::uint8_t> bytes() const;

private:
    struct Item {
        DWORD id, style, ex_style;
        short x, y, cx, cy;
        WORD class_atom;
        std::u16string class_name;
        std::u16string text;
    };
    std::u16string title_;
    DWORD style_;
    short x_, y_, cx_, cy_;
    WORD points_ = 0;
    std::u16string face_;
    std::vector<Item> items_;
};

}  // namespace win32stub
