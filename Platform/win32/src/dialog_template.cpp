#include <cstring>

#include "win32/testing/dialogs.h"

namespace win32stub::testing {
namespace {

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    std::size_t offset() const { return offset_; }

    template <class T>
    T read() {
        T value{};
        if (offset_ + sizeof(T) > bytes_.size()) {
            ok_ = false;
            offset_ = bytes_.size();
            return value;
        }
        std::memcpy(&value, bytes_.data() + offset_, sizeof(T));
        offset_ += sizeof(T);
        return value;
    }

    std::u16string read_string() {
        std::u16string text;
        while (ok_) {
            auto unit = read<char16_t>();
            if (!ok_ || unit == u'\0')
                break;
            text.push_back(unit);
        }
        return text;
    }

    // A string, nothing (0x0000) or an ordinal (0xFFFF then the ordinal).
    void read_string_or_ordinal(std::u16string& text, WORD& ordinal) {
        auto first = read<WORD>();
        if (first == 0)
            return;
        if (first == 0xFFFF) {
            ordinal = read<WORD>();
            return;
        }
        text.push_back(static_cast<char16_t>(first));
        text += read_string();
    }

    void align4() {
        offset_ = (offset_ + 3) & ~std::size_t{3};
        if (offset_ > bytes_.size()) {
            ok_ = false;
            offset_ = bytes_.size();
        }
    }

    std::vector<std::uint8_t> read_bytes(std::size_t n) {
        if (offset_ + n > bytes_.size()) {
            ok_ = false;
            return {};
        }
        std::vector<std::uint8_t> out(bytes_.begin() + offset_, bytes_.begin() + offset_ + n);
        offset_ += n;
        return out;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
    bool ok_ = true;
};

}  // namespace

std::optional<DialogTemplate> parse_dialog_template(std::span<const std::uint8_t> bytes) {
    Reader in(bytes);
    DialogTemplate dialog;
    dialog.version = in.read<WORD>();
    dialog.signature = in.read<WORD>();
    if (!in.ok() || dialog.version != 1 || dialog.signature != 0xFFFF)
        return std::nullopt;
    dialog.help_id = in.read<DWORD>();
    dialog.ex_style = in.read<DWORD>();
    dialog.style = in.read<DWORD>();
    dialog.item_count = in.read<WORD>();
    dialog.x = in.read<std::int16_t>();
    dialog.y = in.read<std::int16_t>();
    dialog.cx = in.read<std::int16_t>();
    dialog.cy = in.read<std::int16_t>();
    in.read_string_or_ordinal(dialog.menu, dialog.menu_ordinal);
    in.read_string_or_ordinal(dialog.window_class, dialog.window_class_ordinal);
    dialog.title = in.read_string();
    if (dialog.style & DS_SETFONT) {
        dialog.point_size = in.read<WORD>();
        dialog.weight = in.read<WORD>();
        dialog.italic = in.read<BYTE>();
        dialog.charset = in.read<BYTE>();
        dialog.font = in.read_string();
    }
    for (WORD i = 0; i < dialog.item_count && in.ok(); ++i) {
        in.align4();
        DialogItemTemplate item;
        item.help_id = in.read<DWORD>();
        item.ex_style = in.read<DWORD>();
        item.style = in.read<DWORD>();
        item.x = in.read<std::int16_t>();
        item.y = in.read<std::int16_t>();
        item.cx = in.read<std::int16_t>();
        item.cy = in.read<std::int16_t>();
        item.id = in.read<DWORD>();
        in.read_string_or_ordinal(item.class_name, item.class_atom);
        in.read_string_or_ordinal(item.text, item.text_ordinal);
        auto extra = in.read<WORD>();
        item.extra = in.read_bytes(extra);
        dialog.items.push_back(std::move(item));
    }
    if (!in.ok())
        return std::nullopt;
    dialog.byte_size = in.offset();
    return dialog;
}

}  // namespace win32stub::testing
