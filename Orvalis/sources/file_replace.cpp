#include "file_replace.h"

#include <atomic>
#include <string>

#include "kx/utf8.h"
#include "kxvfs/Drivers/DataProviders/win_file_raw.h"
#include "kxvfs/vfs.h"
#include "win32/files.h"
#include "win32/processes.h"

namespace model {

namespace {

// Beside the target, so the rename never crosses volumes; process and sequence numbers keep concurrent saves of
// one target, from this process or another, apart.
std::string temporaryPathFor(const char* path) {
    static std::atomic<unsigned> sequence{0};
    return std::string(path) + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++sequence) +
           ".tmp";
}

}  // namespace

bool writeFileReplacing(const char* path, const void* data, std::uint64_t size, bool silent) {
    if (kxvfs::is_vfs_path(path))
        return false;
    const std::string temporary = temporaryPathFor(path);
    const std::u16string wideTemporary = utf8_to_wide(temporary.c_str());
    if (!kxvfs::write_file(temporary, data, size, silent)) {
        DeleteFileW(wideTemporary.c_str());
        return false;
    }
    if (MoveFileExW(wideTemporary.c_str(), utf8_to_wide(path).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    if (!silent)
        kxvfs::WinFileRaw::log_error(temporary, "MoveFileEx(%s)", path);
    DeleteFileW(wideTemporary.c_str());
    return false;
}

}  // namespace model
