/*
 * Mounts a KXCZ archive from tables already parsed by create_kxcz_driver. Indices 0 .. F - 1
 * address tables_.members, tables_.records and tables_.meta in parallel, and the indices after
 * them address directories. A whole member comes from extract_kxcz_member, used by futures, by
 * small readers and by KXCZFile. Larger members stream through KXCZReader over an
 * OverlappedFileReader range, with zstd decoding layered on top when the member is compressed.
 * Pooled file objects, futures and streaming readers raise open_count_ for as long as they live.
 */
#include "kxvfs/Drivers/kxcz_driver.h"

#include <new>
#include <optional>
#include <string>

#include "kx/format.h"
#include "kx/object_pool.h"
#include "kxvfs/Drivers/kxcz_extract.h"
#include "kxvfs/Drivers/kxcz_file.h"
#include "kxvfs/Drivers/member_reader.h"
#include "kxvfs/log.h"
#include "kxvfs/os_files.h"
#include "kxvfs/overlapped_file_reader.h"
#include "kxvfs/read_error.h"
#include "kxvfs/zstd_decompress_reader.h"

namespace kxvfs {

namespace {

// 0x100000 is 1 MiB. A member of exactly 1048576 bytes is still read into memory.
constexpr std::uint64_t kMemoryReaderLimit = 0x100000;

// The record and the entry are copied, so the future does not refer into the driver's tables.
class KXCZBufFuture final : public IBufFuture {
public:
    static KXCZBufFuture* create(KXCZDriver* driver, const KXCZRecord& record, const KXCZEntry& entry,
                                 std::atomic<std::uint64_t>* open_count) {
        void* slot = pool().acquire();
        return slot ? new (slot) KXCZBufFuture(driver, record, entry, open_count) : nullptr;
    }

    kx::BufferPtr& get(kx::BufferPtr& out, kx::BufferPtr hint) override {
        // Each get() extracts the member afresh.
        out = extract_kxcz_member(driver_->archive(), driver_->archive_size(), record_, entry_.path.c_str(), hint);
        return out;
    }

    void release() override {
        this->~KXCZBufFuture();
        pool().release(this);
    }

private:
    KXCZBufFuture(KXCZDriver* driver, const KXCZRecord& record, const KXCZEntry& entry,
                  std::atomic<std::uint64_t>* open_count)
        : driver_(driver), record_(record), entry_(entry), open_count_(open_count) {
        open_count_->fetch_add(1);
    }
    ~KXCZBufFuture() override { open_count_->fetch_sub(1); }

    static kx::ObjectPool& pool() {
        static kx::ObjectPool instance("kxvfs\\Drivers\\KXCZBufFuture", sizeof(KXCZBufFuture), 128);
        return instance;
    }

    KXCZDriver* driver_;
    KXCZRecord record_;
    KXCZEntry entry_;
    std::atomic<std::uint64_t>* open_count_;
};

// A member streamed from the archive: the stored bytes as they are, or decompressed.
class KXCZReader final : public MemberReader {
public:
    static KXCZReader* create(KXCZDriver* driver, const KXCZRecord& record, const KXCZEntry& entry,
                              std::atomic<std::uint64_t>* open_count) {
        void* slot = pool().acquire();
        if (!slot)
            return nullptr;
        // If construction throws, the slot goes back to the pool and the exception goes on to the
        // caller.
        try {
            return new (slot) KXCZReader(driver, record, entry, open_count);
        } catch (...) {
            pool().release(slot);
            throw;
        }
    }

    void release() override {
        this->~KXCZReader();
        pool().release(this);
    }
    const char* name() override { return entry_.path.c_str(); }

private:
    // A stored member's stream is the bytes a whole read gives: its size from the data offset.
    KXCZReader(KXCZDriver* driver, const KXCZRecord& record, const KXCZEntry& entry,
               std::atomic<std::uint64_t>* open_count)
        : MemberReader(record.size),
          range_(&driver->archive(), record.data_offset,
                 record.data_offset + (record.is_zstd() ? record.stored_size : record.size)),
          record_(record),
          entry_(entry),
          open_count_(open_count) {
        // Only compressed members take a decompression context.
        if (record_.is_zstd())
            zstd_.emplace(&range_, record_.size);
        open_count_->fetch_add(1);
    }
    ~KXCZReader() override { open_count_->fetch_sub(1); }

    // The content comes through the decompressor when one exists, and straight from the range
    // otherwise.
    kx::Reader& content() override { return zstd_ ? static_cast<kx::Reader&>(*zstd_) : range_; }
    // An uncompressed stream has ended when its range has; a compressed one only once its zstd
    // frame has.
    bool content_ended() override { return !zstd_ || zstd_->frame_ended(); }

    static kx::ObjectPool& pool() {
        static kx::ObjectPool instance("kxvfs\\Drivers\\KXCZReader", sizeof(KXCZReader), 128);
        return instance;
    }

    OverlappedFileReader range_;
    std::optional<kx::ZstdDecompressReader> zstd_;
    KXCZRecord record_;
    KXCZEntry entry_;
    std::atomic<std::uint64_t>* open_count_;
};

}  // namespace

// The archive is named here but opened only through openable().
KXCZDriver::KXCZDriver(std::uint64_t id, const char* requested_source, const char* source, const char* mount_point,
                       const char* tag, std::uint64_t archive_size, KXCZTables tables)
    : IDriver(id, requested_source, source, mount_point, tag),
      archive_(source),
      archive_size_(archive_size),
      tables_(std::move(tables)) {}

KXCZDriver::~KXCZDriver() {
    archive_.close();
}

void KXCZDriver::for_each_file(FileCallback callback, void* context) {
    // Directory indices follow the member indices. With 3 members and 2 directories, the
    // directories are 3 and 4.
    const std::uint64_t members = tables_.members.size();
    for (std::uint64_t i = 0; i < members; ++i)
        if (!tables_.members[i].outside)
            callback(context, i, tables_.members[i].key.c_str(), tables_.members[i].key.c_str(), FILE_TYPE_FILE);
    for (std::uint64_t j = 0; j < tables_.directories.size(); ++j)
        if (!tables_.directories[j].outside)
            callback(context, members + j, tables_.directories[j].key.c_str(), tables_.directories[j].key.c_str(),
                     FILE_TYPE_DIRECTORY);
}

std::int32_t KXCZDriver::stat(std::uint64_t index, FileStat& out) {
    const std::uint64_t members = tables_.members.size();
    if (index < members) {
        // Records run in parallel with members, so a member index also selects its record.
        const KXCZRecord& record = tables_.records[index];
        out.type = FILE_TYPE_FILE;
        out.size = record.size;
        out.mtime = static_cast<std::int64_t>(record.mtime);
    } else {
        // A directory index is turned back into its own table position by subtracting the member
        // count.
        out.mtime = static_cast<std::int64_t>(tables_.directory_times[index - members]);
        out.type = FILE_TYPE_DIRECTORY;
        out.size = 0;
    }
    // Every index reports success; no case here returns 0.
    return 1;
}

bool KXCZDriver::openable(std::uint64_t index) {
    // Directory indices fail before the archive is touched, because && stops early.
    return index < tables_.members.size() && archive_.open();
}

IFile* KXCZDriver::open(std::uint64_t index) {
    if (!openable(index))
        return nullptr;
    // Empty metadata is passed on as null.
    const FileMeta& meta = tables_.meta[index];
    return KXCZFile::create(this, tables_.records[index], tables_.members[index], &open_count_,
                            meta.empty() ? nullptr : &meta);
}

IBufFuture* KXCZDriver::buf_future(std::uint64_t index) {
    if (!openable(index))
        return nullptr;
    return KXCZBufFuture::create(this, tables_.records[index], tables_.members[index], &open_count_);
}

kx::Reader* KXCZDriver::reader(std::uint64_t index) {
    if (!openable(index))
        return nullptr;
    const KXCZRecord& record = tables_.records[index];
    const KXCZEntry& entry = tables_.members[index];
    if (record.size <= kMemoryReaderLimit) {
        // The buffer is created at the member's size and handed to the extraction, which fills it.
        if (kx::BufferPtr buffer = kx::MemBuffer::create(record.size)) {
            kx::BufferPtr content = extract_kxcz_member(archive_, archive_size_, record, entry.path.c_str(), buffer);
            // A failed extraction returns null; it does not fall back to streaming.
            if (!content)
                return nullptr;
            // This reader owns the extracted content and is not counted in open_count_. If
            // allocation fails, the result is null.
            return new (std::nothrow) kx::BufferReader(std::move(content));
        }
    }
    // This is reached by members over the limit and by small members whose buffer could not be
    // created.
    return KXCZReader::create(this, record, entry, &open_count_);
}

IDriver* create_kxcz_driver(std::uint64_t id, const char* requested_source, const char* source,
                            const char* mount_point, const char* tag, char* error_text, std::uint64_t error_capacity,
                            bool* stop) {
    *stop = false;
    std::string path = source;
    // "data" becomes "data.kxcz", while "data.kxcz" is left as it is.
    if (!path.ends_with(".kxcz"))
        path += ".kxcz";
    IFile* file = open_file_raw(path);
    // An archive that cannot be opened is refused without error text.
    if (!file)
        return nullptr;

    KXCZTables tables;
    std::string reason;
    try {
        // An empty reason means the index was read and accepted.
        reason = read_kxcz_archive(file, mount_point, tables);
    } catch (const kx::ReadError& error) {
        reason = error.what();
    } catch (const std::out_of_range& error) {
        reason = error.what();
    }
    // The size is taken before the file is released.
    std::uint64_t archive_size = file->size();
    file->release();
    if (!reason.empty()) {
        // With a capacity of zero, nothing is written to error_text.
        if (error_capacity != 0)
            kx_snprintf(error_text, static_cast<std::size_t>(error_capacity),
                        "KXCZDriver: Failed to open kxcz archive %s. Reason: %s.", path.c_str(), reason.c_str());
        return nullptr;
    }

    // Outside entries are logged but kept in the tables, so the parallel indices still line up.
    for (const kx::vector<KXCZEntry>* list : {&tables.members, &tables.directories})
        for (const KXCZEntry& entry : *list)
            if (entry.outside)
                log_error("KXCZDriver: %.*s in %s leaves the mount point %s; not indexed.",
                          static_cast<int>(entry.name.size()), entry.name.data(), path.c_str(), mount_point);
    // The path with its ".kxcz" suffix becomes the driver's source and the archive's file name.
    return new KXCZDriver(id, requested_source, path.c_str(), mount_point, tag, archive_size, std::move(tables));
}

}  // namespace kxvfs
