#include "file_replace.h"

#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>

#include "kx/utf8.h"
#include "kxvfs/Drivers/DataProviders/win_file_raw.h"
#include "kxvfs/vfs.h"
#include "replace_target.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/security.h"
#include "win32/sync.h"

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

// A new file beside the target that only its owner may open; `temporary` names it.
kxvfs::WinFileRaw* createTemporaryBeside(const std::string& target, std::string& temporary, bool silent) {
    PSECURITY_DESCRIPTOR ownerAlone = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:P(A;;FRFW;;;OW)", SDDL_REVISION_1, &ownerAlone,
                                                              nullptr)) {
        if (!silent)
            kxvfs::WinFileRaw::log_error(target, "ConvertStringSecurityDescriptorToSecurityDescriptor()");
        return nullptr;
    }
    SECURITY_ATTRIBUTES security{sizeof security, ownerAlone, FALSE};
    kxvfs::WinFileRaw* file = nullptr;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && !file; ++attempt) {
        temporary = temporaryPathFor(target);
        file = kxvfs::WinFileRaw::create_new(temporary, true, &security);
        if (!file && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    const DWORD error = GetLastError();
    LocalFree(ownerAlone);
    SetLastError(error);
    if (!file && !silent)
        kxvfs::WinFileRaw::log_error(temporary, "CreateFile(NEW)");
    return file;
}

// The owner, group and permissions of the file found at the start, or those a new file of the folder gets, set
// through the handle so that no other file can receive them.
DWORD giveFinalSecurity(HANDLE file, const ReplaceTarget& target) {
    if (!target.exists()) {
        ACL inherited;
        InitializeAcl(&inherited, sizeof inherited, ACL_REVISION);
        return SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, &inherited, nullptr);
    }
    // A process that may not give the file away may still give it a group it belongs to.
    constexpr SECURITY_INFORMATION permissions = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    DWORD error = ERROR_SUCCESS;
    for (SECURITY_INFORMATION information : {OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | permissions,
                                             GROUP_SECURITY_INFORMATION | permissions, permissions}) {
        error = SetSecurityInfo(file, SE_FILE_OBJECT, information, target.owner(), target.group(), target.dacl(),
                                nullptr);
        if (error == ERROR_SUCCESS)
            break;
    }
    return error;
}

// The bytes, their final security and a flush; the close is checked too, as some file systems report a failed write
// only there.
bool writeWhole(kxvfs::WinFileRaw* file, const void* data, std::uint64_t size, const ReplaceTarget& target) {
    bool whole = file->write(data, size) == size;
    if (whole) {
        if (const DWORD error = giveFinalSecurity(file->handle(), target)) {
            SetLastError(error);
            kxvfs::WinFileRaw::log_error(file->name(), "SetSecurityInfo()");
            whole = false;
        }
    }
    whole = whole && file->flush();
    whole = file->close() && whole;
    file->release();
    return whole;
}

// By its exact name, whatever it holds by now. It may carry the target's read-only permissions already, which would
// keep it from being deleted.
void removeTemporary(const std::u16string& temporary) {
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temporary.c_str());
}

}  // namespace

bool writeFileReplacing(const char* path, const void* data, std::uint64_t size, bool silent) {
    if (kxvfs::is_vfs_path(path))
        return false;
    ReplaceTarget target;
    if (!target.find(path)) {
        if (!silent)
            kxvfs::WinFileRaw::log_error(path, "%s", target.failedCall());
        return false;
    }
    // Nothing to replace on a device or a pipe: it takes the bytes as they come.
    if (target.exists() && target.type() != FILE_TYPE_DISK)
        return kxvfs::write_file(path, data, size, silent);

    std::string temporary;
    kxvfs::WinFileRaw* file = createTemporaryBeside(target.path(), temporary, silent);
    if (!file)
        return false;
    const std::u16string wideTemporary = utf8_to_wide(temporary.c_str());
    const std::u16string wideTarget = utf8_to_wide(target.path().c_str());
    if (!writeWhole(file, data, size, target)) {
        removeTemporary(wideTemporary);
        return false;
    }
    const bool replaced =
        target.exists() ? ReplaceFileW(wideTarget.c_str(), wideTemporary.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH,
                                       nullptr, nullptr)
                        : MoveFileExW(wideTemporary.c_str(), wideTarget.c_str(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (replaced)
        return true;
    if (!silent)
        kxvfs::WinFileRaw::log_error(temporary, target.exists() ? "ReplaceFile(%s)" : "MoveFileEx(%s)",
                                     target.path().c_str());
    removeTemporary(wideTemporary);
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
