#include "win32/process.h"

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "win32/text.h"

extern "C" int _wsystem(const WCHAR* command) {
    if (!command)
        return std::system(nullptr);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, command, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return -1;
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, command, -1, text.data(), bytes, nullptr, nullptr);
    int status = std::system(text.c_str());
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
