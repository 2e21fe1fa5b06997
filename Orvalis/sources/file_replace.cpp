#include "file_replace.h"

#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>

#include "kx/utf8.h"
#include "kxvfs/Drivers/DataProviders/win_file_raw.h"
#include "kxvfs/os_files.h"
#include "kxvfs/vfs.h"
#include "win32/errors.h"
#include "win32/files.h"

namespace model {

namespace {

// A shared folder's other users may plant links at names they can guess; each name is tried once and never
// followed, so a few collisions at most are ever met.
constexpr int kTemporaryNameAttempts = 16;

testing::TemporaryNameSource nameSource = nullptr;

std::uint64_t randomPart() {
    if (nameSource)
        return nameSource();
    static thread_local std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// Beside the target, so the rename never crosses volumes.
std::string temporaryPathFor(const std::string& target) {
    char part[17];
    std::snprintf(part, sizeof part, "%016" PRIx64, randomPart());
    return target + "." + part + ".tmp";
}

// A new file beside the target; `temporary` names it.
kxvfs::WinFileRaw* createTemporaryBeside(const std::string& target, std::string& temporary, bool silent) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary = temporaryPathFor(target);
        if (kxvfs::WinFileRaw* file = kxvfs::WinFileRaw::create_new(temporary, true))
            return file;
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (!silent)
        kxvfs::WinFileRaw::log_error(temporary, "CreateFile(NEW)");
    return nullptr;
}

bool writeWhole(kxvfs::WinFileRaw* file, const void* data, std::uint64_t size) {
    const bool whole = file->write(data, size) == size;
    file->release();
    return whole;
}

}  // namespace

bool writeFileReplacing(const char* path, const void* data, std::uint64_t size, bool silent) {
    if (kxvfs::is_vfs_path(path))
        return false;
    std::string target = path;
    DWORD type = FILE_TYPE_UNKNOWN;
    const bool exists = kxvfs::os_final_file(path, type, target);
    if (!exists) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            if (!silent)
                kxvfs::WinFileRaw::log_error(path, "CreateFile(OPEN)");
            return false;
        }
    } else if (type != FILE_TYPE_DISK) {
        // Nothing to replace on a device or a pipe: it takes the bytes as they come.
        return kxvfs::write_file(path, data, size, silent);
    }

    std::string temporary;
    kxvfs::WinFileRaw* file = createTemporaryBeside(target, temporary, silent);
    if (!file)
        return false;
    const std::u16string wideTemporary = utf8_to_wide(temporary.c_str());
    if (!writeWhole(file, data, size)) {
        DeleteFileW(wideTemporary.c_str());
        return false;
    }
    const std::u16string wideTarget = utf8_to_wide(target.c_str());
    const bool replaced = exists ? ReplaceFileW(wideTarget.c_str(), wideTemporary.c_str(), nullptr, 0, nullptr, nullptr)
                                 : MoveFileExW(wideTemporary.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (replaced)
        return true;
    if (!silent)
        kxvfs::WinFileRaw::log_error(temporary, exists ? "ReplaceFile(%s)" : "MoveFileEx(%s)", target.c_str());
    DeleteFileW(wideTemporary.c_str());
    return false;
}

namespace testing {

TemporaryNameSource setTemporaryNameSource(TemporaryNameSource source) {
    TemporaryNameSource previous = nameSource;
    nameSource = source;
    return previous;
}

}  // namespace testing

}  // namespace model
