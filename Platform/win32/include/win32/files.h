// Files, directories and their attributes. Paths are drive-form wide paths ("C:\dir\name", '\' or '/' separating);
// the stand-in maps each drive letter to a POSIX folder (C: is "/" unless a test maps it elsewhere), looks existing
// components up ignoring case and creates new names as given. Failures set the Windows error code (GetLastError).
// Sharing is emulated for handles of this process only; read-only is the missing owner write permission and is
// honoured even for root. Handles are closed with CloseHandle (FindClose for search handles).
#pragma once

#include "win32/errors.h"
#include "win32/file_time.h"
#include "win32/types.h"

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD GENERIC_ALL = 0x10000000;
inline constexpr DWORD DELETE = 0x00010000;
inline constexpr DWORD READ_CONTROL = 0x00020000;

inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
inline constexpr DWORD REPLACEFILE_WRITE_THROUGH = 0x1;

inline constexpr DWORD FILE_NAME_NORMALIZED = 0x0;
inline constexpr DWORD VOLUME_NAME_DOS = 0x0;

inline constexpr DWORD FILE_TYPE_UNKNOWN = 0;
inline constexpr DWORD FILE_TYPE_DISK = 1;
inline constexpr DWORD FILE_TYPE_CHAR = 2;
inline constexpr DWORD FILE_TYPE_PIPE = 3;

inline constexpr DWORD FIND_FIRST_EX_CASE_SENSITIVE = 0x1;
inline constexpr DWORD FIND_FIRST_EX_LARGE_FETCH = 0x2;

// Positional access: Offset/OffsetHigh give the position; the stand-in completes every request at once and keeps
// its outcome in Internal (error code) and InternalHigh (bytes), as GetOverlappedResult reports it. hEvent, when
// set, is signalled on completion.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        void* Pointer;
    };
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel };
enum FINDEX_INFO_LEVELS { FindExInfoStandard, FindExInfoBasic, FindExInfoMaxInfoLevel };
enum FINDEX_SEARCH_OPS { FindExSearchNameMatch, FindExSearchLimitToDirectories, FindExSearchLimitToDevices };

extern "C" {
// Dispositions: CREATE_NEW fails with 80 on an existing file; CREATE_ALWAYS and OPEN_ALWAYS succeed on one with
// last error 183; a folder or a read-only file opened for writing gives 5; a conflict with the share mode of
// another open handle gives 32. FILE_FLAG_DELETE_ON_CLOSE removes the file when its last handle closes. `security`
// (SECURITY_ATTRIBUTES, win32/security.h) gives a file created its permissions by its DACL; null: 0666 less the umask.
WIN32STUB_API HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD disposition,
                                 DWORD flagsAndAttributes, HANDLE templateFile);
// Counts are 32-bit. A read at the end gives TRUE with 0 bytes; a positional read beyond the end fails with
// ERROR_HANDLE_EOF (38). A handle opened with FILE_FLAG_OVERLAPPED reads only with an OVERLAPPED record.
WIN32STUB_API BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, LPOVERLAPPED overlapped);
// A write cut short fails with the written count set: 223 beyond the process's file-size limit, 232 into a pipe that
// nobody reads any more (neither raises a signal, as on Windows), 112 when no more room was found.
WIN32STUB_API BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, LPOVERLAPPED overlapped);
WIN32STUB_API BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, DWORD* transferred, BOOL wait);
WIN32STUB_API BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method);
WIN32STUB_API BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
WIN32STUB_API BOOL SetEndOfFile(HANDLE file);
// Writes what the file holds through to its disk: the file system's own error when it cannot (a full disk, a quota).
WIN32STUB_API BOOL FlushFileBuffers(HANDLE file);
// DISK for a regular file, CHAR for a character device, PIPE for a pipe or socket; UNKNOWN otherwise, with last error
// ERROR_INVALID_HANDLE for what is not an open file and ERROR_SUCCESS for another kind of entry.
WIN32STUB_API DWORD GetFileType(HANDLE file);
// The path of the open file itself, links resolved, as "\\?\" and its drive form; only FILE_NAME_NORMALIZED |
// VOLUME_NAME_DOS. Returns the length without the NUL when it fits, else the size needed with the NUL. A file that no
// name leads to any more (deleted, or replaced by another under its name) has none: 0 with ERROR_ACCESS_DENIED, the
// code the system gives for a file whose deletion is pending; resolve the path again to find what it names now.
WIN32STUB_API DWORD GetFinalPathNameByHandleW(HANDLE file, LPWSTR buffer, DWORD bufferLength, DWORD flags);

// A file this process created anew (CREATE_NEW) is found by its exact name only, never through a case variant, by the
// attribute calls, DeleteFileW and the two moves as their source: when that name is gone they give 2.
// SetFileAttributesW and the moves take such a file only while its path still names that very file, else 5.
WIN32STUB_API DWORD GetFileAttributesW(LPCWSTR path);
WIN32STUB_API BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, void* information);
// READONLY, HIDDEN and SYSTEM are kept; the others are ignored.
WIN32STUB_API BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);

// A read-only file or a folder gives 5; a file open without FILE_SHARE_DELETE gives 32.
WIN32STUB_API BOOL DeleteFileW(LPCWSTR path);
// An existing target gives 183 unless MOVEFILE_REPLACE_EXISTING; a folder or read-only file as target gives 5.
// MOVEFILE_WRITE_THROUGH flushes the target's folder after the rename.
WIN32STUB_API BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
// Puts `replacement` in the place of the existing file `replaced`, which passes on its hidden and system attributes;
// permissions, owner and group stay the replacement's own (give it those of `replaced` through its handle,
// SetSecurityInfo, before closing it). REPLACEFILE_WRITE_THROUGH flushes the folder after the rename. No backup (the
// stand-in takes none: 87); a missing `replaced` gives 2, one that is read-only or no regular file (a folder, a link)
// 5, either open without FILE_SHARE_DELETE 32.
WIN32STUB_API BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, void* exclude,
                                void* reserved);
WIN32STUB_API BOOL CreateDirectoryW(LPCWSTR path, void* security);
// A folder with entries gives ERROR_DIR_NOT_EMPTY (145); a file gives ERROR_DIRECTORY (267).
WIN32STUB_API BOOL RemoveDirectoryW(LPCWSTR path);

// Textual: resolves "." and "..", the current folder and drive; touches no file. Returns the length without the
// NUL when it fits, else the size needed with the NUL (buffer untouched); 0 on failure (123 for an empty path).
WIN32STUB_API DWORD GetFullPathNameW(LPCWSTR path, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);

// The pattern's last component may hold '*' and '?' (matched ignoring case). Entries come sorted by name ignoring
// case, "." and ".." first (not at a drive root). Names beginning with '.' are hidden; sockets, pipes and devices
// are system entries. No match gives 2, a missing folder 3; the end of the list ERROR_NO_MORE_FILES (18).
WIN32STUB_API HANDLE FindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, void* findData,
                                      FINDEX_SEARCH_OPS search, void* filter, DWORD flags);
WIN32STUB_API HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW findData);
WIN32STUB_API BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW findData);
WIN32STUB_API BOOL FindClose(HANDLE find);
}
