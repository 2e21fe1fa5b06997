// What a replacing write replaces, found once at its start through one handle: whether the path names a file, its
// kind, the file's own path (links followed) and its owner, group and permissions, all of that very file, whatever
// the path names later. A file replaced by another while it is looked at is looked for again, a few times at most.
// One object per write; any thread.
#pragma once

#include <string>

#include "win32/files.h"
#include "win32/security.h"

namespace model {

class ReplaceTarget {
public:
    ReplaceTarget() = default;
    ~ReplaceTarget();
    ReplaceTarget(const ReplaceTarget&) = delete;
    ReplaceTarget& operator=(const ReplaceTarget&) = delete;

    // True when the path names a file, or nothing (a new file is then written at the path as given). False with the
    // last error set and failedCall() naming the call when it names something that cannot be looked at.
    bool find(const char* path);

    bool exists() const { return exists_; }
    // FILE_TYPE_DISK for a regular file, FILE_TYPE_CHAR or FILE_TYPE_PIPE; the file's own path is known for a
    // regular file only.
    DWORD type() const { return type_; }
    const std::string& path() const { return path_; }
    // The file's security; null for a new file. They live as long as the object.
    PSID owner() const { return owner_; }
    PSID group() const { return group_; }
    PACL dacl() const { return dacl_; }
    const char* failedCall() const { return failedCall_; }

private:
    enum class Look { found, replaced, failed };
    Look lookAt(HANDLE file);
    void forgetSecurity();

    bool exists_ = false;
    DWORD type_ = FILE_TYPE_UNKNOWN;
    std::string path_;
    PSID owner_ = nullptr;
    PSID group_ = nullptr;
    PACL dacl_ = nullptr;
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    const char* failedCall_ = "";
};

}  // namespace model
