// The KXCZ archive: members and directories packed into one read-only file, with an index at the end found from
// a fixed 40-byte trailer. read_kxcz_archive checks the trailer and reads the index into the tables a KXCZ driver
// serves from. Archive contents are outside input: every count is bounded by the bytes left in the index before
// anything is sized, names are views clamped to the string pool, and members whose path would leave the mount
// point are marked so the driver does not index them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kx/containers.h"
#include "kxvfs/file.h"
#include "kxvfs/file_meta.h"
#include "kxvfs/reader.h"

namespace kxvfs {

// One member as the index stores it (little-endian, 48 bytes).
struct KXCZRecord {
    std::uint64_t data_offset;
    std::uint64_t stored_size;
    std::uint64_t size;
    std::uint64_t mtime;
    std::uint8_t flags[8];
    std::uint8_t reserved[8];

    bool is_zstd() const { return flags[0] & 1; }
};
static_assert(sizeof(KXCZRecord) == 48);

struct KXCZEntry {
    std::string_view name;  // into the string pool
    std::string path;       // mount point joined with the name, normalised, case kept
    std::string key;        // path lower-cased
    bool outside = false;   // the path leaves the mount point
};

// Filled once by the factory, read-only afterwards. Entries' names point into string_pool.
struct KXCZTables {
    kx::vector<KXCZEntry> directories;
    kx::vector<std::uint64_t> directory_times;
    kx::vector<KXCZEntry> members;
    kx::vector<KXCZRecord> records;
    kx::vector<FileMeta> meta;
    kx::vector<std::array<std::uint8_t, 32>> member_blocks;
    kx::vector<std::uint8_t> string_pool;
    kx::vector<std::uint8_t> leading_block;
};

// Empty on success, else why the archive is refused ("archive is broken", "encrypted archive isn't supported").
// Throws what read_kxcz_index throws.
std::string read_kxcz_archive(IFile* file, const char* mount_point, KXCZTables& tables);

// Reads the index from `reader` (positioned after the index's encryption word, ending where the index ends).
// Throws kx::ReadError ("archive is broken") when a count exceeds the bytes left, kx::ReadFormatError when a read
// comes back short, std::out_of_range naming the member and the kind of item when members' metadata counts
// overrun the metadata arrays.
void read_kxcz_index(kx::Reader& reader, const char* mount_point, KXCZTables& tables);

}  // namespace kxvfs
