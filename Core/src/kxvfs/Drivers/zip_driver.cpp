/*
 * Serves the members of one zip archive through the IDriver interface, using the entry table that
 * the factory read; the index that for_each_file hands out is the position in that table. open,
 * buf_future and reader each check that the entry is a file and that the shared OverlappedFile
 * opens, then build a pooled ZFile, ZBufFuture or ZReader. Each of these holds raw pointers to the
 * archive, its entry and the driver's open_count_, which it raises in its constructor and lowers
 * in its destructor, so has_open_files stays true while any of them is alive. Each is
 * placement-built in a static ObjectPool slot and ends through release(), which runs the
 * destructor and then returns the slot. The constructor reads and removes a ".metadata.json"
 * member (when the archive opens) before any index is handed out.
 */
#include "kxvfs/Drivers/zip_driver.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "kx/format.h"
#include "kx/object_pool.h"
#include "kxvfs/Drivers/member_reader.h"
#include "kxvfs/file.h"
#include "kxvfs/log.h"
#include "kxvfs/metadata.h"
#include "kxvfs/overlapped_file_reader.h"
#include "kxvfs/read_error.h"
#include "kxvfs/zlib_inflate_reader.h"

namespace kxvfs {

// A member opened as a file: inflated whole on the first read and kept until release.
class ZFile final : public IFile {
public:
    static ZFile* create(std::string_view path, OverlappedFile* archive, const ZipEntry* entry,
                         std::atomic<std::uint64_t>* open_count, const FileMeta* meta) {
        void* slot = pool().acquire();
        // Null when the pool has no free slot; otherwise the object lives in that slot until
        // release(), which must be used instead of delete.
        return slot ? new (slot) ZFile(path, archive, entry, open_count, meta) : nullptr;
    }

    const char* name() override { return entry_->path.c_str(); }
    // Returns the string given to create: the driver's source for files from open, and
    // ".metadata.json" for the metadata read.
    const char* path() override { return path_.c_str(); }

    std::uint64_t read(void* destination, std::uint64_t n) override {
        // Inflates the whole member on the first call. A failure returns 0 here, and the next read
        // tries again.
        make_content();
        if (!content_ || content_->size() <= position_)
            return 0;
        // Example: at position 10 of 25 content bytes with n 100, k is 15 and the position becomes
        // 25, after which reads return 0; the test above keeps the subtraction from wrapping.
        std::uint64_t k = std::min(n, content_->size() - position_);
        std::memcpy(destination, content_->data() + position_, k);
        position_ += k;
        return k;
    }

    std::uint64_t write(const void*, std::uint64_t) override { return 0; }
    std::uint64_t tell() override { return position_; }

    bool seek(std::uint64_t position) override {
        // Bounded by the directory's recorded size, so seeking needs no inflate; a position equal
        // to the size is allowed and leaves reads at 0.
        if (position > size())
            return false;
        position_ = position;
        return true;
    }

    std::uint64_t size() override { return entry_->size; }

    kx::BufferPtr read_all() override {
        make_content();
        // Returns the same buffer the file keeps for its reads, or null when inflating failed.
        return content_;
    }

    void release() override {
        // The destructor runs first and lowers the open count, then the slot goes back to the
        // pool; the object must not be touched after this call.
        this->~ZFile();
        pool().release(this);
    }

    bool find_string_meta(const char* key, const char** out) override {
        return kxvfs::find_string_meta(meta_, key, out);
    }
    bool find_float_meta(const char* key, double* out) override { return kxvfs::find_float_meta(meta_, key, out); }
    bool find_int_meta(const char* key, std::int64_t* out) override {
        return kxvfs::find_int_meta(meta_, key, out);
    }

    bool skip(std::uint64_t n) override {
        // The first test keeps size() - position_ from wrapping. Skipping exactly the rest lands
        // at the end; asking for one byte more fails and leaves the position as it was.
        if (position_ > size() || size() - position_ < n)
            return false;
        position_ += n;
        return true;
    }

    static kx::ObjectPool& pool() {
        // A function-local static, so it is built on first use and shared by every driver's files;
        // g_pools_made builds it at module load.
        static kx::ObjectPool instance("kxvfs\\Drivers\\ZFile", sizeof(ZFile), 512);
        return instance;
    }

private:
    ZFile(std::string_view path, OverlappedFile* archive, const ZipEntry* entry,
          std::atomic<std::uint64_t>* open_count, const FileMeta* meta)
        : path_(path), archive_(archive), entry_(entry), open_count_(open_count), meta_(meta) {
        // Counting here and uncounting in the destructor ties has_open_files to the objects that
        // are alive, not to calls of open.
        open_count_->fetch_add(1);
    }
    ~ZFile() override { open_count_->fetch_sub(1); }

    // A failure leaves no content, and the next operation tries again.
    void make_content() {
        if (content_)
            return;
        // An empty buffer is what extract_zip_entry receives to fill; without one, content_ stays
        // null and the next call tries again.
        kx::BufferPtr buffer = kx::MemBuffer::create(0);
        if (!buffer) {
            log_error("Not enough memory to decompress: %s", entry_->name.c_str());
            return;
        }
        content_ = extract_zip_entry(*archive_, *entry_, buffer);
    }

    std::string path_;
    OverlappedFile* archive_;
    const ZipEntry* entry_;
    kx::BufferPtr content_;
    std::uint64_t position_ = 0;
    std::atomic<std::uint64_t>* open_count_;
    const FileMeta* meta_;
};

namespace {

// A deferred whole-member read: nothing is read until get, and each get extracts the member again.
class ZBufFuture final : public IBufFuture {
public:
    static ZBufFuture* create(OverlappedFile* archive, const ZipEntry* entry, std::atomic<std::uint64_t>* open_count) {
        void* slot = pool().acquire();
        return slot ? new (slot) ZBufFuture(archive, entry, open_count) : nullptr;
    }

    kx::BufferPtr& get(kx::BufferPtr& out, kx::BufferPtr hint) override {
        // The hint is passed through as the buffer to fill; the result is stored in out, and that
        // same reference is returned.
        out = extract_zip_entry(*archive_, *entry_, hint);
        return out;
    }

    void release() override {
        this->~ZBufFuture();
        pool().release(this);
    }

    static kx::ObjectPool& pool() {
        static kx::ObjectPool instance("kxvfs\\Drivers\\ZBufFuture", sizeof(ZBufFuture), 128);
        return instance;
    }

private:
    ZBufFuture(OverlappedFile* archive, const ZipEntry* entry, std::atomic<std::uint64_t>* open_count)
        : archive_(archive), entry_(entry), open_count_(open_count) {
        open_count_->fetch_add(1);
    }
    ~ZBufFuture() override { open_count_->fetch_sub(1); }

    OverlappedFile* archive_;
    const ZipEntry* entry_;
    std::atomic<std::uint64_t>* open_count_;
};

// A member as a stream: the range of its stored bytes, inflated on the way when it is compressed.
class ZReader final : public MemberReader {
public:
    // Throws kx::ZlibError when the inflate stream cannot be set up (the slot is then back in the pool).
    static ZReader* create(OverlappedFile* archive, const ZipEntry* entry, std::atomic<std::uint64_t>* open_count) {
        void* slot = pool().acquire();
        if (!slot)
            return nullptr;
        // When construction throws, no destructor runs, so returning the raw slot is all that must
        // be undone.
        try {
            return new (slot) ZReader(archive, entry, open_count);
        } catch (...) {
            pool().release(slot);
            throw;
        }
    }

    void release() override {
        this->~ZReader();
        pool().release(this);
    }
    const char* name() override { return entry_->path.c_str(); }

    static kx::ObjectPool& pool() {
        static kx::ObjectPool instance("kxvfs\\Drivers\\ZReader", sizeof(ZReader), 128);
        return instance;
    }

private:
    // A stored member's stream is the bytes a whole read gives: its size from the data offset.
    ZReader(OverlappedFile* archive, const ZipEntry* entry, std::atomic<std::uint64_t>* open_count)
        : MemberReader(entry->size),
          range_(archive, entry->data_offset,
                 entry->data_offset + (entry->method == 0 ? entry->size : entry->compressed_size)),
          entry_(entry),
          inflate_(&range_, entry->size),
          compressed_(entry->method == 8 || entry->method == 9) {
        // A stored member's stream is set up too, so that ending it is always balanced.
        z_stream& stream = inflate_.stream();
        // -15 asks zlib for raw deflate with no header, which is the form zip stores. range_ ends
        // at data_offset plus compressed_size for these members and plus size for stored ones.
        int result = compressed_ ? inflateInit2(&stream, -15) : inflateInit(&stream);
        if (result != Z_OK)
            throw kx::ZlibError(result, stream.msg);
        // Set only after inflate setup succeeds, so a throwing constructor leaves the driver's
        // count unchanged.
        open_count_ = open_count;
        open_count_->fetch_add(1);
    }
    ~ZReader() override { open_count_->fetch_sub(1); }

    // Stored members are read straight from the archive range; compressed ones go through
    // inflate_, which pulls its input from range_.
    kx::Reader& content() override { return compressed_ ? static_cast<kx::Reader&>(inflate_) : range_; }
    // A stored stream ends with its range; a compressed one ends only when zlib reports the end of
    // the deflate stream.
    bool content_ended() override { return !compressed_ || inflate_.stream_ended(); }

    // Declared before inflate_, so it is built before, and destroyed after, the inflater that
    // reads from it.
    OverlappedFileReader range_;
    const ZipEntry* entry_;
    kx::ZlibInflateReader inflate_;
    std::atomic<std::uint64_t>* open_count_ = nullptr;
    bool compressed_;
};

// The pools exist from module load.
[[maybe_unused]] const bool g_pools_made = (ZFile::pool(), ZBufFuture::pool(), ZReader::pool(), true);

}  // namespace

ZDriver::ZDriver(std::uint64_t id, const char* requested_source, const char* source, const char* mount_point,
                 const char* tag, ZipEntries entries)
    : IDriver(id, requested_source, source, mount_point, tag), archive_(source), entries_(std::move(entries)) {
    // Must run before any index is published, because it can erase an entry and shift the indices
    // after it.
    load_metadata();
}

void ZDriver::load_metadata() {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [](const ZipEntry& entry) { return entry.name == ".metadata.json"; });
    // When the member is absent or the archive cannot be opened, no metadata is loaded, and a
    // present member stays listed.
    if (found == entries_.end() || !archive_.open())
        return;
    std::string text;
    // A temporary ZFile without metadata does the read; it raises open_count_, and release lowers
    // it again before the constructor returns.
    if (ZFile* file = ZFile::create(".metadata.json", &archive_, &*found, &open_count_, nullptr)) {
        // The content's size is the member's, checked against the archive before anything was sized.
        if (kx::BufferPtr content = file->read_all())
            text.assign(reinterpret_cast<const char*>(content->data()), content->size());
        file->release();
    }
    // Erased even when the read failed; parse_metadata then receives an empty string.
    entries_.erase(found);
    parse_metadata(text.c_str(), meta_, source());
}

const ZipEntry& ZDriver::entry(std::uint64_t index) const {
    return entries_[static_cast<std::size_t>(index)];
}

void ZDriver::for_each_file(FileCallback callback, void* context) {
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        const ZipEntry& item = entries_[index];
        // The callback receives the table position, which stat, open, buf_future and reader take
        // back as their index.
        callback(context, index, item.key.c_str(), item.path.c_str(), item.kind);
    }
}

std::int32_t ZDriver::stat(std::uint64_t index, FileStat& out) {
    const ZipEntry& item = entry(index);
    out.size = item.size;
    out.mtime = static_cast<std::int64_t>(item.time);
    out.type = item.kind;
    // Reports success for every index that entry() accepts.
    return 1;
}

IFile* ZDriver::open(std::uint64_t index) {
    const ZipEntry& item = entry(index);
    if (item.kind != FILE_TYPE_FILE || !archive_.open())
        return nullptr;
    // Looked up by the member's name; the pointer stays valid because meta_ is only filled by
    // load_metadata during construction.
    auto found = meta_.find(item.name);
    const FileMeta* meta = found == meta_.end() ? nullptr : &found->second;
    return ZFile::create(source(), &archive_, &item, &open_count_, meta);
}

IBufFuture* ZDriver::buf_future(std::uint64_t index) {
    const ZipEntry& item = entry(index);
    if (item.kind != FILE_TYPE_FILE || !archive_.open())
        return nullptr;
    return ZBufFuture::create(&archive_, &item, &open_count_);
}

kx::Reader* ZDriver::reader(std::uint64_t index) {
    const ZipEntry& item = entry(index);
    if (item.kind != FILE_TYPE_FILE || !archive_.open())
        return nullptr;
    // Only stored (0) and the two methods ZReader inflates are streamed; any other method gives
    // null.
    if (item.method != 0 && item.method != 8 && item.method != 9)
        return nullptr;
    return ZReader::create(&archive_, &item, &open_count_);
}

IDriver* create_zip_driver(std::uint64_t id, const char* requested_source, const char* source,
                           const char* mount_point, const char* tag, char* error_text, std::uint64_t error_capacity,
                           bool* stop) {
    *stop = false;
    bool existed = false;
    // existed is captured by reference, so after the first attempt the outer code can see whether
    // that path existed.
    auto attempt = [&](const std::string& path) -> IDriver* {
        ZipEntries entries;
        std::string error;
        if (read_zip_archive(mount_point ? mount_point : "", path, existed, entries, error)) {
            *stop = true;
            return new ZDriver(id, requested_source, path.c_str(), mount_point, tag, std::move(entries));
        }
        // Text is written only for a file that existed but failed to read, and only when the
        // caller gave room.
        if (existed && error_capacity)
            kx_snprintf(error_text, static_cast<std::size_t>(error_capacity),
                        "ZipDriver: Failed to open zip archive %s. Reason: %s", path.c_str(), error.c_str());
        return nullptr;
    };
    std::string path = source ? source : "";
    if (IDriver* driver = attempt(path))
        return driver;
    // An existing but unreadable source is final. The ".zip" name is tried only when nothing
    // existed, so "data" tries "data", then "data.zip".
    if (existed)
        return nullptr;
    return attempt(path + ".zip");
}

}  // namespace kxvfs
