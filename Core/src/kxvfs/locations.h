// The C-level path interface of the Lua runtime: the current, writable and temporary folders (constant), named
// locations (process-wide, in insertion order, under their own lock; names unique, case-sensitive) listed with the
// machine's drives, a textual path normaliser, absolute paths and the containment test. Nothing here logs.
#pragma once

#include <cstdint>
#include <string_view>

struct VFS_LocationInfo {
    const char* name;
    const char* path;
};

// The normaliser's output: at most capacity - 1 bytes, always NUL-terminated (capacity must be at least 1).
struct VFS_PathBuffer {
    char* data;
    std::uint64_t capacity;
    std::uint64_t length;
};

using VFS_LocationCallback = void (*)(void* context, const VFS_LocationInfo* location);

extern "C" {
const char* VFS_get_current_dir();
const char* VFS_get_write_dir();
const char* VFS_get_temp_dir();

// 1 when added (name and path copied), 0 when the name exists already.
int VFS_add_location(const VFS_LocationInfo* location);
// 1 when removed, 0 when there is no such name.
int VFS_del_location(const char* name);
// The named locations in insertion order, then each drive ("C: label", "C:\"); the callback runs under the lock.
void VFS_get_locations(VFS_LocationCallback callback, void* context);

// '\' becomes '/', separator runs fold into one, "." segments go, ".." stays, a leading and a trailing separator
// stay; the result is cut to the buffer.
void VFS_path_normalize(VFS_PathBuffer* out, std::string_view path);
// The absolute (drive-form) path into out, cut to size - 1 bytes: 1, or 0 with out empty when it cannot be made
// (0 without writing for size 0). The path need not exist.
int VFS_path_getreal(char* out, std::uint64_t size, const char* path);
// 1 when the absolute path begins with the absolute folder ignoring case (give the folder with a trailing
// separator), else 0.
int VFS_path_is_inside(const char* folder, const char* path);
}
