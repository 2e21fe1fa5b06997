#include "kx/utf8.h"
#include "win32/text.h"

// Both ask the system for the size first and convert straight into the result, whose terminator slot takes the
// converted NUL.

std::string wide_to_utf8(const char16_t* text) {
    if (text == nullptr || *text == 0) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<std::size_t>(size - 1), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr) != size) return {};
    return utf8;
}

std::u16string utf8_to_wide(const char* text) {
    if (text == nullptr || *text == 0) return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (size <= 0) return {};
    std::u16string wide(static_cast<std::size_t>(size - 1), u'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size) != size) return {};
    return wide;
}
