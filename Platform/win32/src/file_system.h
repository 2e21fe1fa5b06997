// Internals shared by the file stand-in: wide text, the drive map, path resolution, file identity, errno mapping.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "win32/errors.h"
#include "win32/file_time.h"
#include "win32/types.h"

namespace win32stub {

// UTF-16 <-> UTF-8 through the code-page conversions (bad input becomes U+FFFD).
std::string to_utf8(std::u16string_view text);
std::u16string to_utf16(std::string_view text);

// Case-blind comparison of names (locale-independent: ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic).
char16_t fold_case(char16_t unit);
int compare_ignoring_case(std::u16string_view a, std::u16string_view b);

struct DriveInfo {
    bool present = false;
    std::string folder;
    UINT type = 0;
    std::u16string label;
};
DriveInfo drive_info(char letter);
DWORD drive_mask();

// Drive-form absolute path of any path (textual); false with the error set.
bool full_path(std::u16string_view path, std::u16string& out);
// The drive-form path and its POSIX counterpart, existing components matched ignoring case; `exact` is the same
// POSIX path with its last name exactly as given.
struct Resolved {
    std::u16string full;
    std::string posix;
    std::string exact;
    bool drive_root = false;
};
bool resolve(LPCWSTR path, Resolved& out);
// Drive form of an absolute POSIX path (the drive whose folder holds it most closely).
std::u16string drive_form(const std::string& posix);

// The Windows code for an errno of a call on the path (ENOENT gives 3 when the parent folder is missing too).
DWORD error_from_errno(int error, const std::string& posix);

inline BOOL fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

struct FileKey {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileKey&) const = default;
};
inline FileKey key_of(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// Share table: true when some handle of this process has the file open without FILE_SHARE_DELETE.
bool delete_blocked(FileKey key);
// True when this process created a file anew at the path and the path now names another one. A rename or a delete
// through the stand-in forgets the path.
bool replaced_since_created(const std::string& posix, FileKey key);
void forget_created(const std::string& posix);
// Where a call finds a file: a file this process created anew only by its exact name, never through a case variant
// that another may have put beside it; any other file ignoring case.
std::string found_path(const Resolved& path);

// A device, a pipe or a socket: written as a stream, whose whole and failed writes are counted.
bool is_stream(const struct stat& st);
void count_stream_write(FileKey key, bool whole);

// Attributes as Windows reports them; `name` is the entry's own name.
DWORD attributes_of(std::string_view name, const struct stat& st);
bool read_only(const struct stat& st);
// The hidden and system attributes set on the file itself.
DWORD extra_of(FileKey key);
void set_extra_attributes(FileKey key, DWORD attributes);
void forget_extra_attributes(FileKey key);
FILETIME to_filetime(const struct timespec& time);

}  // namespace win32stub
