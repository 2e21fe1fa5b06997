// Reading zip archives: the central directory (classic or ZIP64 end records, no archive comment, one disk) into a
// table of entries with their data offsets from the local headers, and whole-member extraction (stored or raw
// deflate). Archives are outside input: counts and sizes are checked against the archive's length before anything
// is sized, and a refused archive or member is answered with false or null, never undefined behaviour.
// Directory reads answer false with one of the texts "No such file.", "Invalid zip signature.",
// "Invalid EndOfCentralDirectoryRecord.", "Invalid EndOfCentralDirectoryLocator64.",
// "Invalid EndOfCentralDirectoryRecord64.", "Invalid CentralDirectoryFileHeader.",
// "Extra fields missing 64 bit file record."; a bad local header is logged. No state; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/buffer.h"
#include "kx/containers.h"

namespace kxvfs {

class IFile;
class OverlappedFile;

struct ZipEntry {
    std::string path;  // mount point joined with the name, normalised, case kept
    std::string key;   // path lower-cased
    std::string name;  // as stored, normalised
    std::uint64_t data_offset = 0;  // of the local header until the local headers are read
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t time = 0;  // seconds since 1970 of the DOS date and time, plus the CRC-32
    std::uint32_t kind = 0;  // FILE_TYPE_*
    std::uint16_t method = 0;  // of the local header
};
using ZipEntries = kx::vector<ZipEntry>;

struct ZipEndRecord {
    std::uint16_t disk = 0;
    std::uint16_t directory_disk = 0;
    std::uint16_t disk_entries = 0;
    std::uint16_t total_entries = 0;
    std::uint32_t directory_size = 0;
    std::uint32_t directory_offset = 0;
};

struct Zip64EndRecord {
    std::uint64_t total_entries = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
};

// Opens the archive and reads its directory and local headers; `existed` tells whether it could be opened.
bool read_zip_archive(std::string_view mount_point, std::string_view archive_path, bool& existed,
                      ZipEntries& entries, std::string& error);
bool read_zip_directory(std::string_view mount_point, std::string_view archive_path, IFile& file,
                        ZipEntries& entries, std::string& error);
bool read_zip_entries(std::string_view mount_point, std::string_view archive_path, IFile& file,
                      ZipEntries& entries, std::string& error, const ZipEndRecord& end);
bool read_zip64_entries(std::string_view mount_point, std::string_view archive_path, IFile& file,
                        ZipEntries& entries, std::string& error, const Zip64EndRecord& end);

// The whole member in `buffer` when it holds a kx::MemBuffer (the result then takes it over), else in a new
// buffer; null when the member cannot be read or inflated ("Decompress error: %d, file: %s" for a member that
// cannot be inflated, does not inflate to exactly its recorded size or whose sizes do not fit the archive, nothing
// for a short read). The file must be open.
kx::BufferPtr extract_zip_entry(OverlappedFile& file, const ZipEntry& entry, kx::BufferPtr& buffer);

}  // namespace kxvfs
