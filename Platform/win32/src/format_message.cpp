#include <algorithm>
#include <cstring>

#include "file_system.h"
#include "win32/com.h"
#include "win32/format_message.h"

namespace {

struct Message {
    DWORD id;
    const char* text;
};

constexpr Message kMessages[] = {
    {0, "The operation completed successfully.\r\n"},
    {1, "Incorrect function.\r\n"},
    {2, "The system cannot find the file specified.\r\n"},
    {3, "The system cannot find the path specified.\r\n"},
    {4, "The system cannot open the file.\r\n"},
    {5, "Access is denied.\r\n"},
    {6, "The handle is invalid.\r\n"},
    {8, "Not enough memory resources are available to process this command.\r\n"},
    {17, "The system cannot move the file to a different disk drive.\r\n"},
    {18, "There are no more files.\r\n"},
    {19, "The media is write protected.\r\n"},
    {32, "The process cannot access the file because it is being used by another process.\r\n"},
    {38, "Reached the end of the file.\r\n"},
    {80, "The file exists.\r\n"},
    {87, "The parameter is incorrect.\r\n"},
    {112, "There is not enough space on the disk.\r\n"},
    {122, "The data area passed to a system call is too small.\r\n"},
    {123, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {126, "The specified module could not be found.\r\n"},
    {127, "The specified procedure could not be found.\r\n"},
    {131, "An attempt was made to move the file pointer before the beginning of the file.\r\n"},
    {145, "The directory is not empty.\r\n"},
    {161, "The specified path is invalid.\r\n"},
    {183, "Cannot create a file when that file already exists.\r\n"},
    {193, "%1 is not a valid Win32 application.\r\n"},
    {206, "The filename or extension is too long.\r\n"},
    {223, "The file size exceeds the limit allowed and cannot be saved.\r\n"},
    {232, "The pipe is being closed.\r\n"},
    {258, "The wait operation timed out.\r\n"},
    {267, "The directory name is invalid.\r\n"},
    {1006, "The volume for a file has been externally altered so that the opened file is no longer valid.\r\n"},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {1117, "The request could not be performed because of an I/O device error.\r\n"},
    {1132, "The base address or the file offset specified does not have the proper alignment.\r\n"},
    {static_cast<DWORD>(E_NOTIMPL), "Not implemented\r\n"},
    {static_cast<DWORD>(E_NOINTERFACE), "No such interface supported\r\n"},
    {static_cast<DWORD>(E_POINTER), "Invalid pointer\r\n"},
    {static_cast<DWORD>(E_FAIL), "Unspecified error\r\n"},
    {static_cast<DWORD>(CO_E_NOTINITIALIZED), "CoInitialize has not been called.\r\n"},
    {static_cast<DWORD>(REGDB_E_CLASSNOTREG), "Class not registered\r\n"},
};

const char* find_text(DWORD flags, DWORD id) {
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING)))
        return nullptr;
    if ((id & 0xFFFF0000u) == 0x80070000u)  // an HRESULT wrapping a Win32 code
        id &= 0xFFFF;
    for (const Message& m : kMessages)
        if (m.id == id)
            return m.text;
    return nullptr;
}

template <class Char>
DWORD format(DWORD flags, DWORD id, Char* buffer, DWORD size, const std::basic_string<Char>& (*convert)(const char*)) {
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING)) ||
        !buffer)
        return win32stub::fail(ERROR_INVALID_PARAMETER);
    const char* text = find_text(flags, id);
    if (!text)
        return win32stub::fail(ERROR_MR_MID_NOT_FOUND);
    const std::basic_string<Char>& converted = convert(text);
    if (converted.size() + 1 > size)
        return win32stub::fail(ERROR_INSUFFICIENT_BUFFER);
    std::copy(converted.c_str(), converted.c_str() + converted.size() + 1, buffer);
    return static_cast<DWORD>(converted.size());
}

}  // namespace

extern "C" DWORD FormatMessageW(DWORD flags, const void*, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                                va_list*) {
    thread_local std::u16string wide;
    return format<char16_t>(flags, messageId, buffer, size, [](const char* text) -> const std::u16string& {
        wide = win32stub::to_utf16(text);
        return wide;
    });
}

extern "C" DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                                va_list*) {
    thread_local std::string narrow;
    return format<char>(flags, messageId, buffer, size, [](const char* text) -> const std::string& {
        narrow = text;
        return narrow;
    });
}
