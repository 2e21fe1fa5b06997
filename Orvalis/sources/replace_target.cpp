#include "replace_target.h"

#include <string_view>

#include "kx/utf8.h"
#include "kxvfs/wide_path.h"
#include "win32/sync.h"

namespace model {

namespace {

// Each new look is owed to another writer who replaced the file in between, as parallel exports to one output do;
// only a writer that never stops replacing it meets the end.
constexpr int kLookAttempts = 8;

}  // namespace

ReplaceTarget::~ReplaceTarget() {
    forgetSecurity();
}

void ReplaceTarget::forgetSecurity() {
    LocalFree(descriptor_);
    descriptor_ = nullptr;
    owner_ = group_ = nullptr;
    dacl_ = nullptr;
}

bool ReplaceTarget::find(const char* path) {
    kxvfs::WidePath wide;
    if (!wide.assign(path)) {
        failedCall_ = "CreateFile(OPEN)";
        return false;
    }
    for (int attempt = 0; attempt < kLookAttempts; ++attempt) {
        // No data access asked for: no handle of ours stands in another's way, and a pipe is not read.
        HANDLE file = CreateFileW(wide.text, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            exists_ = false;
            path_ = path;
            failedCall_ = "CreateFile(OPEN)";
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        }
        const Look look = lookAt(file);
        const DWORD error = GetLastError();
        CloseHandle(file);
        SetLastError(error);
        if (look != Look::replaced)
            return look == Look::found;
    }
    return false;
}

ReplaceTarget::Look ReplaceTarget::lookAt(HANDLE file) {
    exists_ = true;
    type_ = GetFileType(file);
    if (type_ != FILE_TYPE_DISK)
        return Look::found;
    WCHAR finalPath[MAX_PATH + 4];
    const DWORD length =
        GetFinalPathNameByHandleW(file, finalPath, MAX_PATH + 4, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= MAX_PATH + 4) {
        failedCall_ = "GetFinalPathNameByHandle()";
        if (length != 0) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return Look::failed;
        }
        // The file was replaced or deleted since it was opened: the path may name another by now.
        return GetLastError() == ERROR_ACCESS_DENIED ? Look::replaced : Look::failed;
    }
    const bool longForm = std::u16string_view(finalPath, length).starts_with(u"\\\\?\\");
    path_ = wide_to_utf8(finalPath + (longForm ? 4 : 0));

    forgetSecurity();
    const DWORD error = GetSecurityInfo(
        file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &owner_, &group_, &dacl_, nullptr, &descriptor_);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        failedCall_ = "GetSecurityInfo()";
        return Look::failed;
    }
    return Look::found;
}

}  // namespace model
