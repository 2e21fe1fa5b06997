#include <algorithm>

#include "file_system.h"
#include "win32/text.h"

namespace win32stub {

std::string to_utf8(std::u16string_view text) {
    if (text.empty())
        return {};
    int n = static_cast<int>(text.size());
    std::string out(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), n, nullptr, 0, nullptr,
                                                                 nullptr)),
                    '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), n, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    return out;
}

std::u16string to_utf16(std::string_view text) {
    if (text.empty())
        return {};
    int n = static_cast<int>(text.size());
    std::u16string out(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), n, nullptr, 0)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), n, out.data(), static_cast<int>(out.size()));
    return out;
}

char16_t fold_case(char16_t u) {
    if (u >= u'A' && u <= u'Z')
        return u + 32;
    if (u < 0xC0)
        return u;
    if ((u >= 0xC0 && u <= 0xDE && u != 0xD7) || (u >= 0x391 && u <= 0x3AB && u != 0x3A2) || (u >= 0x410 && u <= 0x42F))
        return u + 32;
    if (u == 0x178)
        return 0xFF;
    if (u >= 0x400 && u <= 0x40F)
        return u + 80;
    if (u >= 0x100 && u <= 0x17F && u != 0x130 && u != 0x131 && u != 0x138 && u != 0x149 && u != 0x17F) {
        bool odd_upper = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
        if (odd_upper ? (u % 2 == 1) : (u % 2 == 0))
            return u + 1;
    }
    return u;
}

int compare_ignoring_case(std::u16string_view a, std::u16string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char16_t x = fold_case(a[i]);
        char16_t y = fold_case(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace win32stub
