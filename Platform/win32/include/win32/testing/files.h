// Test controls of the file stand-in: the drive table and map, one-shot faults, and a temporary folder mapped to a
// drive letter. Not for system code.
#pragma once

#include <functional>
#include <string>

#include "win32/types.h"

namespace win32stub::testing {

// Maps a letter to an existing POSIX folder as a fixed drive with an empty label (replaces an earlier entry).
WIN32STUB_API void map_drive(char letter, const std::string& folder);
// Changes the kind and label of a mapped drive.
WIN32STUB_API void set_drive_info(char letter, UINT type, const std::u16string& label);
WIN32STUB_API void remove_drive(char letter);
// Back to the start: only C:, the POSIX root, fixed, no label.
WIN32STUB_API void reset_drives();

// The next MapViewOfFileEx fails with this error.
WIN32STUB_API void fail_next_map_view(DWORD error);
// The next ReadFile transfers at most this many bytes (a short read without an error).
WIN32STUB_API void limit_next_read(DWORD bytes);
// Runs `action` with the file's POSIX path (as opened) just before the next WriteFile, FlushFileBuffers or CloseHandle
// of a file open for writing, or the next GetFinalPathNameByHandleW of any file; a result other than 0 fails that call
// with this error (a close still closes the file). Each action runs once.
enum class FileStep { write, flush, close, resolve };
WIN32STUB_API void before_next(FileStep step, std::function<DWORD(const std::string& posix)> action);

// The permission bits of the entry a POSIX path names (a link itself), 0xFFFF when there is none.
WIN32STUB_API unsigned permissions_of(const std::string& posix);

// Sets the process's umask for the object's lifetime.
class WIN32STUB_API Umask {
public:
    explicit Umask(unsigned mask);
    ~Umask();
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    unsigned previous_;
};

// A fresh temporary folder mapped to a drive letter for the object's lifetime; removed with its content and
// unmapped by the destructor.
class WIN32STUB_API TempDrive {
public:
    explicit TempDrive(char letter = 'T');
    ~TempDrive();
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    // "T:\" followed by the relative name (separators as given).
    std::string path(const std::string& relative = "") const;
    // The POSIX form of the same place, for checks with independent tools.
    std::string posix(const std::string& relative = "") const;
    // Writes a file (folders on the way are created) and returns its drive-form path.
    std::string write(const std::string& relative, const std::string& content) const;

private:
    char letter_;
    std::string folder_;
};

}  // namespace win32stub::testing
