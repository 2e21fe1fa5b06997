/*
 * Lower-cases code points through the system's lower-casing table, falling back to towlower when
 * the table leaves a unit unchanged. utf8_tolower reuses the header's append_lower loop.
 */
#include "kx/utf8.h"
#include "win32/text.h"

std::uint32_t lower_code_point(std::uint32_t code_point) {
    if (code_point > 0xFFFF) return code_point;
    char16_t unit = static_cast<char16_t>(code_point);
    char16_t lower = to_lower_char(unit);
    return lower != unit ? lower : towlower(unit);
}

std::string utf8_tolower(const char* text) {
    std::string lower;
    kx::detail::append_lower(text, lower);
    return lower;
}
