/*
 * Reads zip archives into entry tables and extracts single members. read_zip_archive opens the
 * file, and read_zip_directory finds the end record, choosing the classic or ZIP64 path; both lead
 * to read_central_directory, which builds one ZipEntry per kept header. read_local_headers then
 * moves each data_offset from the local header to the data and records the method, so it must run
 * after the directory read. extract_zip_entry later copies stored data, or inflates raw deflate in
 * one buffer that holds the compressed bytes behind the output region.
 */
#include "kxvfs/Drivers/zip_archive.h"

#include <zlib.h>

#include <cstring>

#include "kxvfs/Drivers/entry_path.h"
#include "kxvfs/file.h"
#include "kxvfs/file_stat.h"
#include "kxvfs/log.h"
#include "kxvfs/os_files.h"
#include "kxvfs/overlapped_file.h"
#include "win32/file_time.h"
#include "win32/files.h"

namespace kxvfs {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kLocator64Signature = 0x07064b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;

constexpr std::uint64_t kEndSize = 22;
constexpr std::uint64_t kLocator64Size = 20;
constexpr std::uint64_t kEnd64Size = 56;
constexpr std::uint64_t kCentralSize = 46;
constexpr std::uint64_t kLocalSize = 30;

// A saturated 32- or 16-bit field means the real value is in the ZIP64 records.
constexpr std::uint32_t kFull32 = 0xFFFFFFFF;
constexpr std::uint16_t kFull16 = 0xFFFF;

// No deflate stream yields more than 1032 bytes per input byte (a 258-byte match per two bits).
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Builds the value from the least significant byte up, so the result is the same on any host:
// bytes 0x34, 0x12 give 0x1234 as std::uint16_t.
template <class T>
T le(const std::uint8_t* bytes) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(static_cast<T>(bytes[i]) << (8 * i));
    return value;
}

// A zeroed record, so a short read shows as a wrong signature.
template <std::size_t N>
struct Record {
    std::uint8_t bytes[N] = {};

    bool read(IFile& file) { return file.read(bytes, N) == N; }
    template <class T>
    T at(std::size_t offset) const {
        return le<T>(bytes + offset);
    }
};

// DosDateTimeToFileTime yields 100-nanosecond ticks; dividing by 10,000,000 gives seconds, and
// subtracting 11644473600 moves them from the FILETIME origin to the Unix epoch. The CRC is then
// added as is.
std::uint64_t time_stamp(std::uint16_t dos_time, std::uint16_t dos_date, std::uint32_t crc) {
    FILETIME file_time{};
    std::uint64_t seconds = 0;  // an impossible DOS date counts as 1970-01-01
    if (DosDateTimeToFileTime(dos_date, dos_time, &file_time)) {
        std::uint64_t ticks = (static_cast<std::uint64_t>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
        seconds = ticks / 10000000 - 11644473600ULL;
    }
    return seconds + crc;
}

// Which header fields were saturated and so come from the ZIP64 extra record, and the record
// length this implies.
struct Zip64Needs {
    bool size;
    bool compressed_size;
    bool offset;
    std::uint64_t record_size;
};

// Reads the central directory's entries; `zip64` scans each extra field for the 64-bit values.
bool read_central_directory(std::string_view mount_point, std::string_view archive_path, IFile& file,
                            ZipEntries& entries, std::string& error, std::uint64_t count,
                            std::uint64_t directory_offset, bool zip64) {
    // Every header takes 46 bytes, so the count cannot exceed what follows the directory's start.
    std::uint64_t archive_size = file.size();
    // count is compared against what fits rather than multiplied: with a 1000-byte archive and a
    // directory at 900, at most 2 headers pass.
    if (directory_offset > archive_size || count > (archive_size - directory_offset) / kCentralSize) {
        error = "Invalid CentralDirectoryFileHeader.";
        return false;
    }
    entries.reserve(static_cast<std::size_t>(count));
    file.seek(directory_offset);
    std::string extra;
    for (std::uint64_t i = 0; i < count; ++i) {
        Record<kCentralSize> header;
        // The result is ignored; a short read leaves zeros and the signature check refuses it.
        header.read(file);
        if (header.at<std::uint32_t>(0) != kCentralSignature) {
            error = "Invalid CentralDirectoryFileHeader.";
            return false;
        }
        // Central header offsets: time, date and CRC at 12, 14 and 16; sizes at 20 and 24; name,
        // extra and comment lengths at 28, 30 and 32; disk start at 34; external attributes at 38;
        // local header offset at 42.
        auto name_length = header.at<std::uint16_t>(28);
        auto extra_length = header.at<std::uint16_t>(30);
        auto comment_length = header.at<std::uint16_t>(32);
        std::string stored_name(name_length, '\0');
        if (name_length)
            file.read(stored_name.data(), name_length);

        ZipEntry entry;
        entry.time = time_stamp(header.at<std::uint16_t>(12), header.at<std::uint16_t>(14),
                                header.at<std::uint32_t>(16));
        entry.compressed_size = header.at<std::uint32_t>(20);
        entry.size = header.at<std::uint32_t>(24);
        entry.data_offset = header.at<std::uint32_t>(42);
        // Bit 0x10 of the external attributes' low byte marks a directory.
        entry.kind = (header.bytes[38] & 0x10) ? FILE_TYPE_DIRECTORY : FILE_TYPE_FILE;

        if (!zip64) {
            if (extra_length + comment_length)
                file.skip(static_cast<std::uint64_t>(extra_length) + comment_length);
        } else {
            Zip64Needs needs{entry.size == kFull32, entry.compressed_size == kFull32, entry.data_offset == kFull32,
                             0};
            // Eight bytes for each saturated field plus four for a saturated disk number: both
            // sizes give 16, all three fields 24, and with the disk 28.
            needs.record_size = 8 * (needs.size + needs.compressed_size + needs.offset) +
                                (header.at<std::uint16_t>(34) == kFull16 ? 4 : 0);
            // The field is read whole; a record that claims more than the field holds reads as zeros beyond it.
            extra.assign(static_cast<std::size_t>(extra_length) + 4 + 24, '\0');
            if (extra_length)
                file.read(extra.data(), extra_length);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(extra.data());
            bool found = false;
            // Each field starts with a 2-byte tag and a 2-byte length; only tag 1 with exactly the
            // expected length is taken. The extra 4 + 24 zero bytes keep a tag header or three
            // values read past the field's end inside the buffer.
            for (std::uint64_t at = 0; at < extra_length;) {
                auto tag = le<std::uint16_t>(bytes + at);
                auto data_size = le<std::uint16_t>(bytes + at + 2);
                at += 4;
                if (tag == 1 && data_size == needs.record_size) {
                    const std::uint8_t* value = bytes + at;
                    auto take = [&value] {
                        auto out = le<std::uint64_t>(value);
                        value += 8;
                        return out;
                    };
                    // Values come in the fixed order size, compressed size, offset, present only
                    // for saturated fields, so each take() consumes the next one.
                    if (needs.size)
                        entry.size = take();
                    if (needs.compressed_size)
                        entry.compressed_size = take();
                    if (needs.offset)
                        entry.data_offset = take();
                    found = true;
                    break;
                }
                at += data_size;
            }
            if (comment_length)
                file.skip(comment_length);
            if (!found) {
                error = "Extra fields missing 64 bit file record.";
                return false;
            }
        }

        // Such a name is logged and skipped without failing, so entries can end with fewer items
        // than count.
        if (name_leaves_mount_point(stored_name)) {
            log_error("ZipDriver: %s in %.*s leaves the mount point %.*s; not indexed.", stored_name.c_str(),
                      static_cast<int>(archive_path.size()), archive_path.data(),
                      static_cast<int>(mount_point.size()), mount_point.data());
            continue;
        }
        bool directory = entry.kind == FILE_TYPE_DIRECTORY;
        EntryPath names = make_entry_path(mount_point, stored_name, directory);
        entry.path = std::move(names.path);
        entry.key = std::move(names.key);
        entry.name = normalized_keep_case(stored_name);
        if (directory)
            strip_trailing_separators(entry.name);
        entries.push_back(std::move(entry));
    }
    return true;
}

// Finds each entry's data behind its local header.
bool read_local_headers(IFile& file, ZipEntries& entries) {
    // Data starts 30 bytes past the local header plus its own name and extra lengths at 26 and 28,
    // which may differ from the central ones; the method is at offset 8.
    for (ZipEntry& entry : entries) {
        // A failed seek ends the whole read with false and no log.
        if (!file.seek(entry.data_offset))
            return false;
        Record<kLocalSize> header;
        header.read(file);
        if (header.at<std::uint32_t>(0) != kLocalSignature) {
            log_error("Invalid local file header: %s", entry.name.c_str());
            return false;
        }
        entry.data_offset += kLocalSize + header.at<std::uint16_t>(26) + header.at<std::uint16_t>(28);
        entry.method = header.at<std::uint16_t>(8);
    }
    return true;
}

kx::BufferPtr decompress_error(int code, const ZipEntry& entry) {
    log_error("Decompress error: %d, file: %s", code, entry.name.c_str());
    return nullptr;
}

}  // namespace

bool read_zip_archive(std::string_view mount_point, std::string_view archive_path, bool& existed,
                      ZipEntries& entries, std::string& error) {
    existed = false;
    IFile* file = open_file_raw(archive_path);
    if (!file) {
        error = "No such file.";
        return false;
    }
    // Set once the file opens, so a caller can tell a missing archive from a broken one; the file
    // is released whichever way the reads end.
    existed = true;
    bool read = read_zip_directory(mount_point, archive_path, *file, entries, error) &&
                read_local_headers(*file, entries);
    file->release();
    return read;
}

bool read_zip_directory(std::string_view mount_point, std::string_view archive_path, IFile& file,
                        ZipEntries& entries, std::string& error) {
    entries.clear();
    // These two bytes begin each of the signatures above.
    std::uint8_t signature[2] = {};
    file.read(signature, 2);
    if (signature[0] != 0x50 || signature[1] != 0x4B) {
        error = "Invalid zip signature.";
        return false;
    }
    std::uint64_t size = file.size();
    // Only the last 22 bytes are examined, where the end record lies when the archive has no
    // comment.
    if (size >= kEndSize) {
        Record<kEndSize> end;
        file.seek(size - kEndSize);
        end.read(file);
        ZipEndRecord record;
        record.disk = end.at<std::uint16_t>(4);
        record.directory_disk = end.at<std::uint16_t>(6);
        record.disk_entries = end.at<std::uint16_t>(8);
        record.total_entries = end.at<std::uint16_t>(10);
        record.directory_size = end.at<std::uint32_t>(12);
        record.directory_offset = end.at<std::uint32_t>(16);
        if (end.at<std::uint32_t>(0) == kEndSignature && record.directory_size != 0) {
            // Any saturated field sends the read through the ZIP64 locator and end record.
            bool classic = record.disk != kFull16 && record.directory_disk != kFull16 &&
                           record.disk_entries != kFull16 && record.total_entries != kFull16 &&
                           record.directory_size != kFull32 && record.directory_offset != kFull32;
            if (classic)
                return read_zip_entries(mount_point, archive_path, file, entries, error, record);

            Record<kLocator64Size> locator;
            // Each ZIP64 record is read only if the file is long enough; otherwise its zeroed
            // bytes fail the signature check. The ZIP64 end record is read from directly before
            // the locator.
            if (size >= kEndSize + kLocator64Size) {
                file.seek(size - kEndSize - kLocator64Size);
                locator.read(file);
            }
            if (locator.at<std::uint32_t>(0) != kLocator64Signature) {
                error = "Invalid EndOfCentralDirectoryLocator64.";
                return false;
            }
            Record<kEnd64Size> end64;
            if (size >= kEndSize + kLocator64Size + kEnd64Size) {
                file.seek(size - kEndSize - kLocator64Size - kEnd64Size);
                end64.read(file);
            }
            if (end64.at<std::uint32_t>(0) != kEnd64Signature) {
                error = "Invalid EndOfCentralDirectoryRecord64.";
                return false;
            }
            Zip64EndRecord record64;
            // Total entries, directory size and directory offset sit at 32, 40 and 48 in the ZIP64
            // end record.
            record64.total_entries = end64.at<std::uint64_t>(32);
            record64.directory_size = end64.at<std::uint64_t>(40);
            record64.directory_offset = end64.at<std::uint64_t>(48);
            return read_zip64_entries(mount_point, archive_path, file, entries, error, record64);
        }
    }
    error = "Invalid EndOfCentralDirectoryRecord.";
    return false;
}

bool read_zip_entries(std::string_view mount_point, std::string_view archive_path, IFile& file,
                      ZipEntries& entries, std::string& error, const ZipEndRecord& end) {
    return read_central_directory(mount_point, archive_path, file, entries, error, end.disk_entries,
                                  end.directory_offset, false);
}

bool read_zip64_entries(std::string_view mount_point, std::string_view archive_path, IFile& file,
                        ZipEntries& entries, std::string& error, const Zip64EndRecord& end) {
    return read_central_directory(mount_point, archive_path, file, entries, error, end.total_entries,
                                  end.directory_offset, true);
}

kx::BufferPtr extract_zip_entry(OverlappedFile& file, const ZipEntry& entry, kx::BufferPtr& buffer) {
    // The sizes are outside input: they must fit the archive before anything is sized.
    LARGE_INTEGER archive{};
    // A size that cannot be queried counts as 0, which refuses any member with stored bytes or a
    // nonzero offset.
    std::uint64_t archive_size = GetFileSizeEx(file.handle(), &archive) ? static_cast<std::uint64_t>(archive.QuadPart)
                                                                         : 0;
    // Stored members hold size bytes, the others compressed_size; the check subtracts so
    // data_offset + stored cannot overflow.
    std::uint64_t stored = entry.method == 0 ? entry.size : entry.compressed_size;
    if (entry.data_offset > archive_size || stored > archive_size - entry.data_offset)
        return decompress_error(Z_DATA_ERROR, entry);

    if (entry.method == 0) {
        // A failed allocation or short read returns null without a log.
        kx::BufferPtr out = kx::MemBuffer::resize_or_create(std::move(buffer), entry.size);
        if (!out)
            return nullptr;
        if (file.read_at(entry.data_offset, out->data(), out->size()) != out->size())
            return nullptr;
        return out;
    }

    if (entry.method != 8 && entry.method != 9)
        return decompress_error(-2, entry);
    // With integer division a member is refused once size reaches 1032 × (compressed_size + 1):
    // with 10 compressed bytes, 11351 passes and 11352 fails.
    if (entry.size / kMaxDeflateRatio > entry.compressed_size)
        return decompress_error(Z_DATA_ERROR, entry);
    // The stream counts in 32 bits.
    if (entry.size > 0xFFFFFFFFu || entry.compressed_size > 0xFFFFFFFFu)
        return decompress_error(Z_BUF_ERROR, entry);

    // One block: the content, then the compressed bytes.
    kx::BufferPtr out = kx::MemBuffer::resize_or_create(std::move(buffer), entry.size + entry.compressed_size);
    if (!out)
        return nullptr;
    // The output region [0, size) ends where the compressed bytes begin, so inflate never
    // overwrites input it has yet to read.
    std::uint8_t* compressed = out->data() + entry.size;
    if (file.read_at(entry.data_offset, compressed, entry.compressed_size) != entry.compressed_size)
        return nullptr;

    z_stream stream{};
    // Negative window bits select raw deflate with a 32 KiB window and no zlib header or checksum.
    int result = inflateInit2(&stream, -15);
    if (result != Z_OK)
        return decompress_error(-1, entry);
    stream.next_in = compressed;
    stream.avail_in = static_cast<uInt>(entry.compressed_size);
    stream.next_out = out->data();
    stream.avail_out = static_cast<uInt>(entry.size);
    // A single Z_FINISH call suffices because all input and all output space are supplied at once.
    result = inflate(&stream, Z_FINISH);
    std::uint64_t inflated = stream.total_out;
    // Ending the stream before the checks frees zlib's state on every path.
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return decompress_error(result, entry);
    // A stream that ends early would leave the tail of the content unwritten.
    if (inflated != entry.size)
        return decompress_error(Z_DATA_ERROR, entry);
    // Shrinking to size drops the compressed bytes kept behind the content.
    static_cast<kx::MemBuffer*>(out.get())->resize(entry.size);
    return out;
}

}  // namespace kxvfs
