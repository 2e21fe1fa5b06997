#include <cstring>

#include "kx/utf8.h"
#include "win32/text.h"

namespace {

std::uint32_t lower_code_point(std::uint32_t code_point) {
    if (code_point > 0xFFFF) return code_point;
    char16_t unit = static_cast<char16_t>(code_point);
    char16_t lower = to_lower_char(unit);
    return lower != unit ? lower : towlower(unit);
}

}  // namespace

std::string utf8_tolower(const char* text) {
    std::string lower;
    lower.reserve(std::strlen(text));
    for (std::uint32_t code_point; (code_point = utf8_decode(&text)) != 0;) {
        char bytes[4];
        char* end = bytes;
        std::size_t size = utf8_encode(&end, lower_code_point(code_point));
        lower.append(bytes, size);
    }
    return lower;
}
