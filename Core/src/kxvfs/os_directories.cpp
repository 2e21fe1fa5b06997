#include <string>

#include "kx/utf8.h"
#include "kxvfs/log.h"
#include "kxvfs/os_files.h"
#include "kxvfs/wide_path.h"
#include "win32/drives.h"
#include "win32/files.h"

namespace kxvfs {

namespace {

int length_of(std::string_view text) {
    return static_cast<int>(text.size());
}

// GetFullPathNameW into the 260-unit form; false (with the error set) when it fails or does not fit.
bool full_path(std::string_view path, WidePath& full) {
    WidePath wide;
    if (!wide.assign(path))
        return false;
    DWORD n = GetFullPathNameW(wide.text, MAX_PATH + 1, full.text, nullptr);
    if (n == 0)
        return false;
    if (n > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    full.length = n;
    return true;
}

}  // namespace

bool os_mkdir(std::string_view path) {
    WidePath full;
    if (full_path(path, full)) {
        if (CreateDirectoryW(full.text, nullptr))
            return true;
        DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS) {
            // Only an existing folder counts; a file of that name is a failure.
            DWORD attributes = GetFileAttributesW(full.text);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return true;
        }
        SetLastError(error);
    }
    log_error("Failed to mkdir %.*s: %s", length_of(path), path.data(), os_error_text(GetLastError()).c_str());
    return false;
}

bool os_rmdir(std::string_view path, bool quiet_if_not_empty) {
    WidePath full;
    if (full_path(path, full) && RemoveDirectoryW(full.text))
        return true;
    DWORD error = GetLastError();
    if (quiet_if_not_empty && error == ERROR_DIR_NOT_EMPTY)
        return false;
    log_error("Failed to rmdir %.*s: %s", length_of(path), path.data(), os_error_text(error).c_str());
    return false;
}

bool os_full_path(std::string_view path, std::function<void(std::u16string_view)> receive) {
    WidePath full;
    if (!full_path(path, full))
        return false;
    receive(std::u16string_view(full.text, full.length));
    return true;
}

void os_logical_drives(std::function<void(std::u16string_view, std::u16string_view)> receive) {
    DWORD drives = GetLogicalDrives();
    for (int bit = 0; bit < 26; ++bit) {
        if (!(drives & (1u << bit)))
            continue;
        char16_t letter = static_cast<char16_t>(u'A' + bit);
        const char16_t root[] = {letter, u':', u'\\', 0};
        std::u16string display{letter, u':', u' '};
        WCHAR label[MAX_PATH + 1];
        if (GetDriveTypeW(root) == DRIVE_FIXED &&
            GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
            display += label;
        receive(display, std::u16string_view(root, 3));
    }
}

std::int32_t os_list_directory(std::string_view directory, ListCallback callback, void* context) {
    WidePath pattern;
    if (!pattern.assign(directory.empty() ? std::string_view(".") : directory) || !pattern.append(u"\\*"))
        return -1;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileExW(pattern.text, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return -1;
    std::int32_t count = 0;
    do {
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) || entry.cFileName[0] == u'.')
            continue;
        FileStat stat;
        stat.type = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FILE_TYPE_DIRECTORY : FILE_TYPE_FILE;
        stat.size = (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
        stat.mtime = filetime_to_time(entry.ftLastWriteTime);
        char name[255];
        kx::utf8_result converted = utf16_to_utf8(name, name + sizeof name, std::u16string_view(entry.cFileName));
        callback(context, directory, std::string_view(name, static_cast<std::size_t>(converted.written)), stat);
        ++count;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return count;
}

namespace {
struct Walk {
    WalkCallback callback;
    void* context;
    std::string directory;
    std::string name;
};
}  // namespace

bool os_walk_directory(std::string_view directory, WalkCallback callback, void* context) {
    Walk walk{callback, context, std::string(directory), {}};
    std::int32_t listed = os_list_directory(
        directory,
        [](void* context, std::string_view, std::string_view name, const FileStat& stat) {
            auto& walk = *static_cast<Walk*>(context);
            walk.name.assign(name);
            walk.callback(walk.context, walk.directory.c_str(), walk.name.c_str(), stat.type);
        },
        &walk);
    return listed >= 0;
}

}  // namespace kxvfs
