// The file layer's only way to the real file system: UTF-8 paths (string views, not necessarily NUL-terminated)
// converted into 260-unit wide buffers for the wide Win32 calls. A path needing more than 260 units is refused
// (error 206), never cut. Failures are answered with false, null or an error code and logged at ERROR under
// "KXCORESTATIC" with the system's text, as each function says. No state; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kx/buffer.h"
#include "kxvfs/file_stat.h"
#include "win32/file_time.h"
#include "win32/types.h"

struct IFileOperation;
struct SECURITY_ATTRIBUTES;

namespace kxvfs {

class IFile;

// The system's text for an error code or HRESULT, "? Error" when it has none.
std::string os_error_text(DWORD code);
// A file time as a local-time time_t (0 when a conversion step fails).
std::int64_t filetime_to_time(const FILETIME& time);

// False (record untouched) when the path cannot be examined. No message.
bool os_stat(std::string_view path, FileStat& out);
// CreateFileW sharing reads, FILE_ATTRIBUTE_NORMAL added to the flags, `security` for a file it creates;
// INVALID_HANDLE_VALUE on failure.
HANDLE os_open_file(std::string_view path, DWORD access, DWORD disposition, DWORD flags,
                    SECURITY_ATTRIBUTES* security = nullptr);
// An existing file for sequential reading, named by its path; null when it cannot be opened. No message.
IFile* open_file_raw(std::string_view path);

// The whole file: null when it cannot be opened or read (existed tells whether it could be opened); the shared
// empty buffer for an empty file; below 1 MiB (and without map_always) read into memory, else mapped.
kx::BufferPtr os_map_or_read(std::string_view path, bool& existed, bool map_always);
// The whole file into `buffer` when it holds one (grown as needed, it must be a kx::MemBuffer), else into a new
// memory buffer; the result takes the buffer out of the argument. Null when the file cannot be opened or read
// whole (the argument then keeps its buffer when the file could not be opened).
kx::BufferPtr os_read_into(std::string_view path, kx::BufferPtr& buffer);

// False without a message for a missing file; other failures log "Failed to delete %.*s: %s".
bool os_delete_file(std::string_view path);
// Through the shell: into the recycle bin, silently; the calling thread must have initialised COM.
bool os_remove(std::string_view path, bool through_shell);
// The shell's file operation object, or null after logging "Failed to create IFileOperation: %s".
IFileOperation* create_file_operation();
// Replaces an existing target; logs "Failed to move %.*s to %.*s: %s".
bool os_move(std::string_view from, std::string_view to);
// True when made or already a folder (an existing file is a failure); parents are not made.
// Logs "Failed to mkdir %.*s: %s".
bool os_mkdir(std::string_view path);
// Logs "Failed to rmdir %.*s: %s", except for a folder with entries when quiet_if_not_empty is set.
bool os_rmdir(std::string_view path, bool quiet_if_not_empty);
// Calls `receive` once with the absolute path (drive form); false when it cannot be made. No message.
bool os_full_path(std::string_view path, std::function<void(std::u16string_view)> receive);
// Calls `receive` (display text, root) per drive in letter order; an empty function throws std::bad_function_call.
void os_logical_drives(std::function<void(std::u16string_view, std::u16string_view)> receive);

// One folder's entries without hidden and system ones and without names beginning with '.'; names longer than 255
// bytes are cut. Returns the count reported, -1 when the folder cannot be listed.
using ListCallback = void (*)(void* context, std::string_view directory, std::string_view name, const FileStat& stat);
std::int32_t os_list_directory(std::string_view directory, ListCallback callback, void* context);
// The same with C strings and the entry type; false when the folder cannot be listed.
using WalkCallback = void (*)(void* context, const char* directory, const char* name, std::uint32_t type);
bool os_walk_directory(std::string_view directory, WalkCallback callback, void* context);

// Creates the file for this process alone, deleted when the handle closes. Returns the last error of the create:
// 0 new, 183 a free leftover was replaced (the handle is valid), others failed (INVALID_HANDLE_VALUE);
// 0xFFFFFFFF when the path cannot be converted (handle untouched).
std::uint32_t os_create_lock_file(const char* path, HANDLE& handle);
// Opens a file or address with its associated program: 0, or the shell's error code (32 or less).
std::int32_t os_open_uri(const char* uri);

}  // namespace kxvfs
