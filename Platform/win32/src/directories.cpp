#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "file_system.h"
#include "kernel_object.h"
#include "win32/files.h"

using namespace win32stub;

namespace {

class Search final : public KernelObject {
public:
    std::vector<WIN32_FIND_DATAW> entries;
    std::size_t next = 0;
};

// '*' any run, '?' one unit, ignoring case.
bool matches(std::u16string_view pattern, std::u16string_view name) {
    if (pattern.empty())
        return name.empty();
    if (pattern[0] == u'*') {
        for (std::size_t i = 0; i <= name.size(); ++i)
            if (matches(pattern.substr(1), name.substr(i)))
                return true;
        return false;
    }
    if (name.empty())
        return false;
    if (pattern[0] != u'?' && fold_case(pattern[0]) != fold_case(name[0]))
        return false;
    return matches(pattern.substr(1), name.substr(1));
}

bool fill_entry(const std::string& folder, const std::string& name, WIN32_FIND_DATAW& data) {
    std::string posix = folder.back() == '/' ? folder + name : folder + '/' + name;
    struct stat st;
    if (stat(posix.c_str(), &st) != 0 && lstat(posix.c_str(), &st) != 0)
        return false;
    std::u16string wide = to_utf16(name);
    if (wide.size() >= MAX_PATH)
        return false;
    data = {};
    data.dwFileAttributes = attributes_of(name, st);
    data.ftCreationTime = to_filetime(st.st_ctim);
    data.ftLastAccessTime = to_filetime(st.st_atim);
    data.ftLastWriteTime = to_filetime(st.st_mtim);
    unsigned long long size = S_ISDIR(st.st_mode) ? 0 : static_cast<unsigned long long>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, data.cFileName);
    return true;
}

std::string parent_of(const std::string& posix) {
    std::size_t slash = posix.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : posix.substr(0, slash);
}

// So that a rename just made outlasts a power loss.
void flush_folder_of(const std::string& posix) {
    int dir = open(parent_of(posix).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

}  // namespace

extern "C" BOOL DeleteFileW(LPCWSTR path) {
    Resolved target;
    if (!resolve(path, target))
        return FALSE;
    const std::string posix = found_path(target);
    struct stat st;
    if (lstat(posix.c_str(), &st) != 0)
        return fail(error_from_errno(errno, posix));
    if (S_ISDIR(st.st_mode) || read_only(st))
        return fail(ERROR_ACCESS_DENIED);
    if (delete_blocked(key_of(st)))
        return fail(ERROR_SHARING_VIOLATION);
    if (unlink(posix.c_str()) != 0)
        return fail(error_from_errno(errno, posix));
    forget_created(posix);
    forget_extra_attributes(key_of(st));
    return TRUE;
}

extern "C" BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    Resolved source, target;
    if (!resolve(from, source) || !resolve(to, target))
        return FALSE;
    source.posix = found_path(source);
    struct stat source_st, target_st;
    if (lstat(source.posix.c_str(), &source_st) != 0)
        return fail(error_from_errno(errno, source.posix));
    if (replaced_since_created(source.posix, key_of(source_st)))
        return fail(ERROR_ACCESS_DENIED);
    if (delete_blocked(key_of(source_st)))
        return fail(ERROR_SHARING_VIOLATION);
    if (lstat(target.posix.c_str(), &target_st) == 0) {
        bool same_file = key_of(target_st) == key_of(source_st);
        if (same_file) {
            // A change of case only: rename to the name as given.
            std::u16string_view given = target.full;
            std::string name = to_utf8(given.substr(given.find_last_of(u'\\') + 1));
            target.posix = parent_of(target.posix) + (parent_of(target.posix) == "/" ? "" : "/") + name;
        } else {
            if (!(flags & MOVEFILE_REPLACE_EXISTING))
                return fail(ERROR_ALREADY_EXISTS);
            if (S_ISDIR(target_st.st_mode) || read_only(target_st))
                return fail(ERROR_ACCESS_DENIED);
            if (delete_blocked(key_of(target_st)))
                return fail(ERROR_SHARING_VIOLATION);
        }
    }
    if (rename(source.posix.c_str(), target.posix.c_str()) != 0)
        return fail(error_from_errno(errno, errno == ENOENT ? target.posix : source.posix));
    forget_created(source.posix);
    if (flags & MOVEFILE_WRITE_THROUGH)
        flush_folder_of(target.posix);
    return TRUE;
}

extern "C" BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, void*, void*) {
    if (backup)
        return fail(ERROR_INVALID_PARAMETER);
    Resolved target, source;
    if (!resolve(replaced, target) || !resolve(replacement, source))
        return FALSE;
    source.posix = found_path(source);
    struct stat target_st, source_st;
    if (lstat(target.posix.c_str(), &target_st) != 0)
        return fail(error_from_errno(errno, target.posix));
    if (lstat(source.posix.c_str(), &source_st) != 0)
        return fail(error_from_errno(errno, source.posix));
    if (!S_ISREG(target_st.st_mode) || read_only(target_st) || !S_ISREG(source_st.st_mode) ||
        replaced_since_created(source.posix, key_of(source_st)))
        return fail(ERROR_ACCESS_DENIED);
    if (delete_blocked(key_of(target_st)) || delete_blocked(key_of(source_st)))
        return fail(ERROR_SHARING_VIOLATION);
    if (rename(source.posix.c_str(), target.posix.c_str()) != 0)
        return fail(error_from_errno(errno, target.posix));
    forget_created(source.posix);
    set_extra_attributes(key_of(source_st), extra_of(key_of(target_st)));
    forget_extra_attributes(key_of(target_st));
    if (flags & REPLACEFILE_WRITE_THROUGH)
        flush_folder_of(target.posix);
    return TRUE;
}

extern "C" BOOL CreateDirectoryW(LPCWSTR path, void*) {
    Resolved target;
    if (!resolve(path, target))
        return FALSE;
    if (target.drive_root)
        return fail(ERROR_ACCESS_DENIED);
    if (mkdir(target.posix.c_str(), 0777) != 0)
        return fail(error_from_errno(errno, target.posix));
    return TRUE;
}

extern "C" BOOL RemoveDirectoryW(LPCWSTR path) {
    Resolved target;
    if (!resolve(path, target))
        return FALSE;
    struct stat st;
    if (lstat(target.posix.c_str(), &st) != 0)
        return fail(error_from_errno(errno, target.posix));
    if (!S_ISDIR(st.st_mode))
        return fail(ERROR_DIRECTORY);
    if (target.drive_root)
        return fail(ERROR_ACCESS_DENIED);
    if (rmdir(target.posix.c_str()) != 0)
        return fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : error_from_errno(errno, target.posix));
    forget_extra_attributes(key_of(st));
    return TRUE;
}

extern "C" HANDLE FindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, void* findData, FINDEX_SEARCH_OPS search,
                                   void* filter, DWORD) {
    if (!pattern || !findData || filter || search != FindExSearchNameMatch || level > FindExInfoBasic) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string full;
    if (!full_path(pattern, full))
        return INVALID_HANDLE_VALUE;
    std::size_t slash = full.find_last_of(u'\\');
    std::u16string glob = full.substr(slash + 1);
    std::u16string folder_path = full.substr(0, slash + 1);
    if (glob.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    Resolved folder;
    if (!resolve(folder_path.c_str(), folder))
        return INVALID_HANDLE_VALUE;
    DIR* dir = opendir(folder.posix.c_str());
    if (!dir) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                         : error_from_errno(errno, folder.posix));
        return INVALID_HANDLE_VALUE;
    }
    std::vector<std::pair<std::u16string, std::string>> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (folder.drive_root && (name == "." || name == ".."))
            continue;
        std::u16string wide = to_utf16(name);
        if (matches(glob, wide))
            names.emplace_back(std::move(wide), std::move(name));
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        int order = compare_ignoring_case(a.first, b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    auto* found = new Search;
    for (const auto& [wide, name] : names) {
        WIN32_FIND_DATAW data;
        if (fill_entry(folder.posix, name, data))
            found->entries.push_back(data);
    }
    if (found->entries.empty()) {
        delete found;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *static_cast<WIN32_FIND_DATAW*>(findData) = found->entries[found->next++];
    SetLastError(ERROR_SUCCESS);
    return to_handle(found);
}

extern "C" HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW findData) {
    return FindFirstFileExW(pattern, FindExInfoStandard, findData, FindExSearchNameMatch, nullptr, 0);
}

extern "C" BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW findData) {
    auto* found = object_from_handle<Search>(handle);
    if (!found)
        return FALSE;
    if (found->next >= found->entries.size())
        return fail(ERROR_NO_MORE_FILES);
    *findData = found->entries[found->next++];
    return TRUE;
}

extern "C" BOOL FindClose(HANDLE handle) {
    auto* found = object_from_handle<Search>(handle);
    if (!found)
        return FALSE;
    delete found;
    return TRUE;
}
