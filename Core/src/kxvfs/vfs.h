// Reading and writing files by path. A path whose first byte is '/' names the virtual file system (the mounts of
// the process-wide manager) and can only be read; every other path, empty ones included, is a real path.
// Failures are answered with null or false and logged at ERROR under "KXCORESTATIC" unless silent (the real-file
// layer's own system-error lines of writing opens are logged even then). Files returned belong to the caller and
// end with release(); buffers are counted. No state of their own; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "kx/buffer.h"
#include "kxvfs/owning_reader.h"

namespace kxvfs {

class IFile;
class IVFSandbox;

enum OpenMode : std::uint32_t { RO = 0, REWRITE = 1, APPEND = 2 };

inline bool is_vfs_path(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

// The process-wide manager; never null while the module is loaded.
IVFSandbox* get_vfs();

// A real file: RO existing, shared for reading; REWRITE created or truncated; APPEND created or opened at its end.
IFile* open_real_file(std::string_view path, OpenMode mode, bool silent);
// Creates or truncates the target in place and writes all bytes in one call; no folder is made. VFS paths give
// false without a message.
bool write_file(std::string_view path, const void* data, std::uint64_t size, bool silent);
// The whole file; an empty file gives the shared empty buffer.
kx::BufferPtr read_file(std::string_view path, bool silent);
kx::BufferPtr read_real_file(std::string_view path, bool silent);
// The whole real file, into `hint` when it holds a memory buffer.
kx::BufferPtr read_real_file_into(std::string_view path, kx::BufferPtr hint, bool silent);
// A streaming reader of either kind of path.
ReaderPtr open_reader(std::string_view path, bool silent);
// The Lua io opener: real paths only. A read-only file below 1 MiB comes back read whole into a MemReader.
IFile* open_file(std::string_view path, OpenMode mode, bool silent);

}  // namespace kxvfs
