#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "file_handles.h"
#include "file_system.h"
#include "security_descriptor.h"
#include "win32/files.h"
#include "win32/security.h"

namespace win32stub {
namespace {

// An entry's rights on a file as permission bits of one class.
bool rights_bits(std::u16string_view rights, mode_t& bits) {
    bits = 0;
    if (rights.empty() || rights.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < rights.size(); i += 2) {
        const std::u16string_view right = rights.substr(i, 2);
        if (right == u"FA")
            bits |= 07;
        else if (right == u"FR")
            bits |= 04;
        else if (right == u"FW")
            bits |= 02;
        else if (right == u"FX")
            bits |= 01;
        else
            return false;
    }
    return true;
}

// "A;;rights;;;trustee"
bool entry_bits(std::u16string_view entry, mode_t& bits) {
    std::u16string_view fields[6];
    for (auto& field : fields) {
        const std::size_t end = entry.find(u';');
        field = entry.substr(0, end);
        entry = end == std::u16string_view::npos ? std::u16string_view{} : entry.substr(end + 1);
    }
    mode_t rights;
    if (fields[0] != u"A" || !fields[1].empty() || !fields[3].empty() || !fields[4].empty() ||
        !rights_bits(fields[2], rights))
        return false;
    if (fields[5] == u"OW")
        bits |= rights << 6;
    else if (fields[5] == u"WD")
        bits |= rights * 0111;
    else
        return false;
    return true;
}

bool parse(std::u16string_view text, Descriptor& out) {
    if (!text.starts_with(u"D:"))
        return false;
    text.remove_prefix(2);
    out.has_dacl = true;
    for (; !text.empty() && text[0] != u'('; text.remove_prefix(1)) {
        if (text[0] != u'P')
            return false;
        out.protected_dacl = true;
    }
    while (!text.empty()) {
        const std::size_t end = text.find(u')');
        if (text[0] != u'(' || end == std::u16string_view::npos || !entry_bits(text.substr(1, end - 1), out.dacl.bits))
            return false;
        out.dacl.header.AceCount++;
        text.remove_prefix(end + 1);
    }
    return true;
}

Descriptor* new_descriptor() {
    void* memory = std::malloc(sizeof(Descriptor));  // LocalFree releases it
    if (!memory)
        return nullptr;
    auto* descriptor = new (memory) Descriptor{};
    descriptor->dacl.header = {static_cast<BYTE>(ACL_REVISION), 0, sizeof(Dacl), 0, 0};
    return descriptor;
}

const Sid* sid_of(PSID sid, bool user) {
    const auto* found = static_cast<const Sid*>(sid);
    return found && found->user == user ? found : nullptr;
}

// Owner, group and a protected DACL of every permission bit of the file `st` describes, in a new descriptor.
DWORD describe(const struct stat& st, SECURITY_INFORMATION information, PSID* owner, PSID* group, PACL* dacl,
               PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
    Descriptor* made = new_descriptor();
    if (!made)
        return ERROR_NOT_ENOUGH_MEMORY;
    made->owner = {true, st.st_uid};
    made->group = {false, st.st_gid};
    made->has_dacl = made->protected_dacl = true;
    made->dacl.bits = st.st_mode & 07777;
    made->dacl.header.AceCount = 1;
    if (owner)
        *owner = information & OWNER_SECURITY_INFORMATION ? &made->owner : nullptr;
    if (group)
        *group = information & GROUP_SECURITY_INFORMATION ? &made->group : nullptr;
    if (dacl)
        *dacl = information & DACL_SECURITY_INFORMATION ? &made->dacl.header : nullptr;
    if (sacl)
        *sacl = nullptr;
    *descriptor = made;
    return ERROR_SUCCESS;
}

}  // namespace

mode_t bits_of(const ACL& acl) {
    return acl.AceCount == 0 ? 0 : reinterpret_cast<const Dacl&>(acl).bits;
}

mode_t default_permissions() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int value;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = value;
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

}  // namespace win32stub

using namespace win32stub;

extern "C" BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision) {
    if (!acl || revision != ACL_REVISION)
        return fail(ERROR_INVALID_PARAMETER);
    if (length < sizeof(ACL))
        return fail(ERROR_INSUFFICIENT_BUFFER);
    *acl = {static_cast<BYTE>(revision), 0, static_cast<WORD>(length), 0, 0};
    return TRUE;
}

extern "C" BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                                    PSECURITY_DESCRIPTOR* descriptor, ULONG* size) {
    if (!text || !descriptor || revision != SDDL_REVISION_1)
        return fail(ERROR_INVALID_PARAMETER);
    Descriptor* made = new_descriptor();
    if (!made)
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    if (!parse(text, *made)) {
        std::free(made);
        return fail(ERROR_INVALID_PARAMETER);
    }
    *descriptor = made;
    if (size)
        *size = sizeof(Descriptor);
    return TRUE;
}

extern "C" DWORD GetNamedSecurityInfoW(LPCWSTR path, SE_OBJECT_TYPE type, SECURITY_INFORMATION information,
                                       PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                                       PSECURITY_DESCRIPTOR* descriptor) {
    if (!path || type != SE_FILE_OBJECT || !descriptor)
        return ERROR_INVALID_PARAMETER;
    Resolved target;
    if (!resolve(path, target))
        return GetLastError();
    struct stat st;
    if (stat(target.posix.c_str(), &st) != 0)
        return error_from_errno(errno, target.posix);
    return describe(st, information, owner, group, dacl, sacl, descriptor);
}

extern "C" DWORD GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION information, PSID* owner,
                                 PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
    File* file = object_from_handle<File>(handle);
    if (!file)
        return ERROR_INVALID_HANDLE;
    if (type != SE_FILE_OBJECT || !descriptor)
        return ERROR_INVALID_PARAMETER;
    if (!(file->access() & (READ_CONTROL | GENERIC_READ | GENERIC_ALL)))
        return ERROR_ACCESS_DENIED;
    struct stat st;
    if (fstat(file->fd(), &st) != 0)
        return error_from_errno(errno, {});
    return describe(st, information, owner, group, dacl, sacl, descriptor);
}


extern "C" DWORD SetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION information, PSID owner,
                                 PSID group, PACL dacl, PACL sacl) {
    File* file = object_from_handle<File>(handle);
    if (!file)
        return ERROR_INVALID_HANDLE;
    const bool sets_owner = information & OWNER_SECURITY_INFORMATION;
    const bool sets_group = information & GROUP_SECURITY_INFORMATION;
    const bool sets_dacl = information & DACL_SECURITY_INFORMATION;
    const Sid* user = sid_of(owner, true);
    const Sid* members = sid_of(group, false);
    if (type != SE_FILE_OBJECT || sacl || (sets_owner && !user) || (sets_group && !members) || (sets_dacl && !dacl))
        return ERROR_INVALID_PARAMETER;
    if ((sets_owner || sets_group) && fchown(file->fd(), sets_owner ? user->id : static_cast<uid_t>(-1),
                                             sets_group ? members->id : static_cast<gid_t>(-1)) != 0)
        return error_from_errno(errno, {});
    if (sets_dacl) {
        const mode_t mode =
            bits_of(*dacl) | (information & UNPROTECTED_DACL_SECURITY_INFORMATION ? default_permissions() : 0);
        if (fchmod(file->fd(), mode) != 0)
            return error_from_errno(errno, {});
    }
    return ERROR_SUCCESS;
}
