#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <vector>

#include "file_system.h"
#include "win32/drives.h"
#include "win32/testing/files.h"

namespace win32stub {
namespace {

std::mutex drives_mutex;

std::array<DriveInfo, 26> initial_drives() {
    std::array<DriveInfo, 26> drives{};
    drives['C' - 'A'] = {true, "/", DRIVE_FIXED, u""};
    return drives;
}
std::array<DriveInfo, 26> drives = initial_drives();

int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

bool is_separator(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool is_letter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

std::u16string current_folder() {
    std::string cwd(4096, '\0');
    if (!getcwd(cwd.data(), cwd.size()))
        return u"C:\\";
    cwd.resize(cwd.find('\0'));
    return drive_form(cwd);
}

bool exists(const std::string& posix) {
    struct stat st;
    return lstat(posix.c_str(), &st) == 0;
}

// The entry of `folder` equal to `name` ignoring case (the first in byte order when several are), or empty.
std::string find_ignoring_case(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return {};
    std::u16string wanted = to_utf16(name);
    std::string best;
    while (dirent* entry = readdir(dir)) {
        std::string candidate = entry->d_name;
        if (compare_ignoring_case(to_utf16(candidate), wanted) == 0 && (best.empty() || candidate < best))
            best = candidate;
    }
    closedir(dir);
    return best;
}

}  // namespace

DriveInfo drive_info(char letter) {
    int index = drive_index(letter);
    if (index < 0)
        return {};
    std::lock_guard lock(drives_mutex);
    return drives[index];
}

DWORD drive_mask() {
    std::lock_guard lock(drives_mutex);
    DWORD mask = 0;
    for (int i = 0; i < 26; ++i)
        if (drives[i].present)
            mask |= 1u << i;
    return mask;
}

std::u16string drive_form(const std::string& posix) {
    std::lock_guard lock(drives_mutex);
    int best = -1;
    std::size_t best_length = 0;
    for (int i = 0; i < 26; ++i) {
        const DriveInfo& d = drives[i];
        if (!d.present || d.folder.empty())
            continue;
        std::string folder = d.folder.size() > 1 && d.folder.back() == '/' ? d.folder.substr(0, d.folder.size() - 1)
                                                                           : d.folder;
        bool inside = folder == "/" || posix == folder ||
                      (posix.compare(0, folder.size(), folder) == 0 && posix[folder.size()] == '/');
        if (inside && (best < 0 || folder.size() > best_length)) {
            best = i;
            best_length = folder == "/" ? 0 : folder.size();
        }
    }
    std::u16string out;
    out += static_cast<char16_t>(u'A' + (best < 0 ? 2 : best));
    out += u":\\";
    std::string rest = posix.substr(std::min(best_length, posix.size()));
    for (char16_t c : to_utf16(rest)) {
        if (c == u'/') {
            if (out.back() != u'\\')
                out += u'\\';
        } else {
            out += c;
        }
    }
    return out;
}

bool full_path(std::u16string_view path, std::u16string& out) {
    if (path.empty())
        return fail(ERROR_INVALID_NAME);
    if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && path[2] == u'?' &&
        is_separator(path[3]))
        path.remove_prefix(4);
    else if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]))
        return fail(ERROR_BAD_PATHNAME);  // no network shares

    std::u16string base;
    if (path.size() >= 2 && is_letter(path[0]) && path[1] == u':') {
        char16_t letter = path[0] >= u'a' ? static_cast<char16_t>(path[0] - 32) : path[0];
        path.remove_prefix(2);
        if (path.empty() || !is_separator(path[0])) {
            std::u16string cwd = current_folder();
            base = cwd[0] == letter ? cwd : std::u16string{letter, u':', u'\\'};
        } else {
            base = std::u16string{letter, u':', u'\\'};
        }
    } else if (is_separator(path[0])) {
        base = current_folder().substr(0, 3);
    } else {
        base = current_folder();
    }

    std::vector<std::u16string> parts;
    auto collect = [&parts](std::u16string_view text, bool keep_dotdot) {
        std::size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && is_separator(text[i]))
                ++i;
            std::size_t start = i;
            while (i < text.size() && !is_separator(text[i]))
                ++i;
            std::u16string_view part = text.substr(start, i - start);
            if (part.empty() || part == u".")
                continue;
            if (part == u".." && !keep_dotdot) {
                if (!parts.empty())
                    parts.pop_back();
                continue;
            }
            parts.emplace_back(part);
        }
    };
    collect(std::u16string_view(base).substr(3), false);
    collect(path, false);

    out = base.substr(0, 3);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += u'\\';
        out += parts[i];
    }
    if (!parts.empty() && !path.empty() && is_separator(path.back()))
        out += u'\\';
    return true;
}

bool resolve(LPCWSTR path, Resolved& out) {
    if (!path)
        return fail(ERROR_INVALID_PARAMETER);
    if (!full_path(path, out.full))
        return false;
    if (out.full.size() >= MAX_PATH)
        return fail(ERROR_FILENAME_EXCED_RANGE);
    DriveInfo drive = drive_info(static_cast<char>(out.full[0]));
    if (!drive.present)
        return fail(ERROR_PATH_NOT_FOUND);

    std::string posix = drive.folder;
    out.exact = posix;
    bool missing = false;
    std::u16string_view rest = std::u16string_view(out.full).substr(3);
    out.drive_root = true;
    while (!rest.empty()) {
        std::size_t end = rest.find(u'\\');
        std::string name = to_utf8(rest.substr(0, end));
        rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
        if (name.empty())
            continue;
        out.drive_root = false;
        std::string folder = posix;
        if (posix.back() != '/')
            posix += '/';
        out.exact = posix + name;
        if (!missing && !exists(posix + name)) {
            std::string found = find_ignoring_case(folder, name);
            if (found.empty())
                missing = true;
            else
                name = found;
        }
        posix += name;
    }
    out.posix = posix;
    return true;
}

DWORD error_from_errno(int error, const std::string& posix) {
    switch (error) {
    case ENOENT: {
        std::size_t slash = posix.find_last_of('/');
        std::string parent = slash == 0 ? "/" : posix.substr(0, slash == std::string::npos ? 0 : slash);
        struct stat st;
        return !parent.empty() && stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                                        : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case EPIPE:
        return ERROR_NO_DATA;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_IO_DEVICE;
    }
}

}  // namespace win32stub

namespace win32stub::testing {

void map_drive(char letter, const std::string& folder) {
    int index = drive_index(letter);
    if (index < 0)
        return;
    std::lock_guard lock(drives_mutex);
    drives[index] = {true, folder.empty() ? "/" : folder, DRIVE_FIXED, u""};
}

void set_drive_info(char letter, UINT type, const std::u16string& label) {
    int index = drive_index(letter);
    if (index < 0)
        return;
    std::lock_guard lock(drives_mutex);
    drives[index].type = type;
    drives[index].label = label;
}

void remove_drive(char letter) {
    int index = drive_index(letter);
    if (index < 0)
        return;
    std::lock_guard lock(drives_mutex);
    drives[index] = {};
}

void reset_drives() {
    std::lock_guard lock(drives_mutex);
    drives = initial_drives();
}

}  // namespace win32stub::testing

using win32stub::DriveInfo;

extern "C" DWORD GetLogicalDrives() {
    return win32stub::drive_mask();
}

namespace {
DriveInfo drive_of_root(LPCWSTR root) {
    std::u16string full;
    if (!root) {
        win32stub::full_path(u".", full);
        root = full.c_str();
    }
    if (!root[0] || root[1] != u':' || (root[2] != u'\\' && root[2] != u'/') || root[3] != 0)
        return {};
    return win32stub::drive_info(static_cast<char>(root[0]));
}
}  // namespace

extern "C" UINT GetDriveTypeW(LPCWSTR root) {
    DriveInfo drive = drive_of_root(root);
    return drive.present ? drive.type : DRIVE_NO_ROOT_DIR;
}

extern "C" BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                                      DWORD* maximumComponentLength, DWORD* fileSystemFlags, LPWSTR fileSystemName,
                                      DWORD fileSystemNameSize) {
    DriveInfo drive = drive_of_root(root);
    if (!drive.present)
        return win32stub::fail(ERROR_PATH_NOT_FOUND);
    static const std::u16string file_system = u"NTFS";
    if ((volumeName && drive.label.size() >= volumeNameSize) ||
        (fileSystemName && file_system.size() >= fileSystemNameSize))
        return win32stub::fail(ERROR_INSUFFICIENT_BUFFER);
    if (volumeName)
        std::copy(drive.label.c_str(), drive.label.c_str() + drive.label.size() + 1, volumeName);
    if (fileSystemName)
        std::copy(file_system.c_str(), file_system.c_str() + file_system.size() + 1, fileSystemName);
    if (serialNumber)
        *serialNumber = 0;
    if (maximumComponentLength)
        *maximumComponentLength = 255;
    if (fileSystemFlags)
        *fileSystemFlags = 0;
    return TRUE;
}

extern "C" DWORD GetFullPathNameW(LPCWSTR path, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
    std::u16string full;
    if (!path || !win32stub::full_path(path, full))
        return path ? 0 : win32stub::fail(ERROR_INVALID_PARAMETER);
    if (full.size() + 1 > bufferLength || !buffer)
        return static_cast<DWORD>(full.size() + 1);
    std::copy(full.c_str(), full.c_str() + full.size() + 1, buffer);
    if (filePart) {
        std::size_t slash = full.find_last_of(u'\\');
        *filePart = slash + 1 < full.size() ? buffer + slash + 1 : nullptr;
    }
    return static_cast<DWORD>(full.size());
}
