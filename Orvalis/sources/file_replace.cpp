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

// The owner, group and permissions of the file replaced, or those a new file of the folder gets, set through the
// handle so that no other file can receive them.
DWORD giveFinalSecurity(HANDLE file, const std::u16string& target, bool exists) {
    if (!exists) {
        ACL inherited;
        InitializeAcl(&inherited, sizeof inherited, ACL_REVISION);
        return SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, &inherited, nullptr);
    }
    PSID owner = nullptr, group = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                            DACL_SECURITY_INFORMATION,
                                        &owner, &group, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return error;
    // A process that may not give the file away may still give it a group it belongs to.
    constexpr SECURITY_INFORMATION permissions = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    for (SECURITY_INFORMATION information : {OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | permissions,
                                             GROUP_SECURITY_INFORMATION | permissions, permissions}) {
        error = SetSecurityInfo(file, SE_FILE_OBJECT, information, owner, group, dacl, nullptr);
        if (error == ERROR_SUCCESS)
            break;
    }
    LocalFree(descriptor);
    return error;
}

// The bytes, their final security and a flush; the close is checked too, as some file systems report a failed write
// only there.
bool writeWhole(kxvfs::WinFileRaw* file, const void* data, std::uint64_t size, const std::u16string& target,
                bool exists) {
    bool whole = file->write(data, size) == size;
    if (whole) {
        if (const DWORD error = giveFinalSecurity(file->handle(), target, exists)) {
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
    const std::u16string wideTarget = utf8_to_wide(target.c_str());
    if (!writeWhole(file, data, size, wideTarget, exists)) {
        DeleteFileW(wideTemporary.c_str());
        return false;
    }
    const bool replaced =
        exists ? ReplaceFileW(wideTarget.c_str(), wideTemporary.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH, nullptr,
                              nullptr)
               : MoveFileExW(wideTemporary.c_str(), wideTarget.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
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
