// A UTF-8 path in the fixed 260-unit form the wide Win32 calls take. A path that does not fit is refused with
// ERROR_FILENAME_EXCED_RANGE as the last error, never cut: a cut path names another file.
#pragma once

#include <string_view>

#include "win32/types.h"

namespace kxvfs {

struct WidePath {
    WCHAR text[MAX_PATH + 1];
    // False (last error 206) when the path needs more than 260 units.
    bool assign(std::string_view utf8);
    bool assign(std::u16string_view wide);
    // Appends units; false (206) when they do not fit.
    bool append(std::u16string_view wide);

    std::size_t length = 0;
};

}  // namespace kxvfs
