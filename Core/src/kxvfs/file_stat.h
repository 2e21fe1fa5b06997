// kxvfs::FileStat: what the file layer tells about a file or folder.
#pragma once

#include <cstdint>

namespace kxvfs {

enum : std::uint32_t { FILE_TYPE_FILE = 1, FILE_TYPE_DIRECTORY = 2 };

struct FileStat {
    std::uint64_t size = 0;   // bytes; 0 for a folder
    std::int64_t mtime = 0;   // last write, seconds since 1970 as the local calendar time gives it
    std::uint32_t type = 0;   // FILE_TYPE_FILE or FILE_TYPE_DIRECTORY
};

}  // namespace kxvfs
