#include "kxvfs/wide_path.h"

#include "kx/utf8.h"
#include "win32/errors.h"

namespace kxvfs {

bool WidePath::assign(std::string_view utf8) {
    kx::utf8_result r = utf8_to_utf16(text, text + MAX_PATH, utf8, false);
    length = static_cast<std::size_t>(r.written);
    text[length] = 0;
    if (r.read < utf8.size()) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

bool WidePath::assign(std::u16string_view wide) {
    length = 0;
    text[0] = 0;
    return append(wide);
}

bool WidePath::append(std::u16string_view wide) {
    if (wide.size() > MAX_PATH - length) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    for (char16_t c : wide)
        text[length++] = c;
    text[length] = 0;
    return true;
}

}  // namespace kxvfs
