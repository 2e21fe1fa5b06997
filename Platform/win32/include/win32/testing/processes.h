// Test controls of the process stand-in: scripted launches, the recorded command lines, the system folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win32/types.h"

namespace win32stub::testing {

struct LaunchAnswer {
    bool starts = true;                  // false: CreateProcessW fails with ERROR_FILE_NOT_FOUND
    std::optional<DWORD> exit_code = 0;  // none: GetExitCodeProcess fails
    bool attaches_debugger = false;      // the launched program makes IsDebuggerPresent true
};

// Answers for the next launches, in order.
WIN32STUB_API void script_launches(std::vector<LaunchAnswer> answers);
// Command lines of the launches since the last call, oldest first.
WIN32STUB_API std::vector<std::u16string> take_launches();
// Empty: GetSystemDirectoryW fails.
WIN32STUB_API void set_system_directory(std::u16string folder);

}  // namespace win32stub::testing
