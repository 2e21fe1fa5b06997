#include <gtest/gtest.h>

#include "win32.h"

namespace {
std::string system_text(DWORD code) {
    char buffer[1024] = "untouched";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 1033, buffer,
                             sizeof buffer, nullptr);
    return n ? std::string(buffer, n) : "<none " + std::to_string(GetLastError()) + ">";
}
}  // namespace

TEST(FormatMessage, SystemTextsOfTheCodesInUse) {
    struct Case {
        DWORD code;
        const char* text;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
        {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process.\r\n"},
        {ERROR_FILE_EXISTS, "The file exists.\r\n"},
        {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
        {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
        {ERROR_DIR_NOT_EMPTY, "The directory is not empty.\r\n"},
        {ERROR_HANDLE_EOF, "Reached the end of the file.\r\n"},
        {static_cast<DWORD>(CO_E_NOTINITIALIZED), "CoInitialize has not been called.\r\n"},
        {static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), "The system cannot find the file specified.\r\n"},
        {0xDEADBEEF, "<none 317>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(system_text(c.code), c.text) << c.code;
}

TEST(FormatMessage, WideTextAndTooSmallBuffers) {
    WCHAR wide[64] = u"? Error";
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, wide, 64, nullptr);
    EXPECT_EQ(std::u16string(wide, n), u"Access is denied.\r\n");

    WCHAR small[8] = u"? Error";
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small, 8, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(small), u"? Error");
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, small, 8, nullptr), 0u);
    EXPECT_EQ(std::u16string(small), u"? Error");
}
