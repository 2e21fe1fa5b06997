#include "drive_path.h"

#include <filesystem>

#include "host/text.h"
#include "win32/files.h"

namespace uvkhost {

MSTR drive_form(const std::string& posix) {
    const MSTR path = hoststub::from_utf8(std::filesystem::absolute(posix).lexically_normal().string());
    std::u16string buffer(MAX_PATH, u'\0');
    DWORD n = GetFullPathNameW(path.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
    if (n >= buffer.size()) {
        buffer.assign(n, u'\0');
        n = GetFullPathNameW(path.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
    }
    buffer.resize(n < buffer.size() ? n : 0);
    return buffer;
}

}  // namespace uvkhost
