// Test controls of the shell stand-in: recorded ShellExecuteW calls, their answer and the trash location.
#pragma once

#include <string>
#include <vector>

#include "win32/types.h"

namespace win32stub::testing {

struct ShellExecuteCall {
    std::u16string operation;
    std::u16string file;
    std::u16string parameters;
    std::u16string directory;
    INT show;
};

WIN32STUB_API std::vector<ShellExecuteCall> shell_execute_calls();
WIN32STUB_API void clear_shell_execute_calls();
// The value ShellExecuteW returns from now on (42 at start).
WIN32STUB_API void set_shell_execute_result(INT_PTR result);
// The POSIX data folder whose Trash receives deleted items (default $XDG_DATA_HOME, else $HOME/.local/share).
WIN32STUB_API void set_trash_data_home(const std::string& folder);

}  // namespace win32stub::testing
