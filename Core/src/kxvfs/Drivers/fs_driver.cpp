/*
 * Mounts a real folder. The constructor walks the whole tree depth-first into entries_, so a
 * directory always comes before its children, and then parses ".metadata.json" from the source
 * into meta_. for_each_file, stat, open, buf_future and reader all address entries by their
 * position in entries_. Every file object, future and reader made here raises the driver's
 * open_count_ while it lives, which is what has_open_files reports.
 */
#include "kxvfs/Drivers/fs_driver.h"

#include <new>

#include "kx/object_pool.h"
#include "kx/path.h"
#include "kx/utf8.h"
#include "kxvfs/Drivers/DataProviders/win_file_raw.h"
#include "kxvfs/Drivers/entry_path.h"
#include "kxvfs/file_reader.h"
#include "kxvfs/metadata.h"
#include "kxvfs/os_files.h"
#include "kxvfs/owning_reader.h"

namespace kxvfs {

namespace {

class FileBufFuture final : public IBufFuture {
public:
    static FileBufFuture* create(std::atomic<std::uint64_t>* open_count, const std::string& real_path) {
        void* slot = pool().acquire();
        // When the pool has no free slot, the result is null rather than a heap allocation.
        return slot ? new (slot) FileBufFuture(open_count, real_path) : nullptr;
    }

    kx::BufferPtr& get(kx::BufferPtr& out, kx::BufferPtr hint) override {
        // Each call reads the file again from disk.
        out = os_read_into(real_path_, hint);
        return out;
    }

    void release() override {
        // The destructor runs before the slot goes back to the pool; the object must not be
        // touched after release().
        this->~FileBufFuture();
        pool().release(this);
    }

private:
    FileBufFuture(std::atomic<std::uint64_t>* open_count, const std::string& real_path)
        : open_count_(open_count), real_path_(real_path) {
        // The count stays raised until release(), so has_open_files() is true while the future is
        // held.
        open_count_->fetch_add(1);
    }
    ~FileBufFuture() override { open_count_->fetch_sub(1); }

    static kx::ObjectPool& pool() {
        static kx::ObjectPool instance("kxvfs\\Drivers\\FileBufFuture", sizeof(FileBufFuture), 64);
        return instance;
    }

    std::atomic<std::uint64_t>* open_count_;
    std::string real_path_;
};

}  // namespace

FSDriver::FSDriver(std::uint64_t id, const char* requested_source, const char* source, const char* mount_point,
                   const char* tag)
    : IDriver(id, requested_source, source, mount_point, tag) {
    entries_.reserve(64);
    // An empty prefix makes top-level names sit directly under the mount point.
    walk(source, "");

    bool existed = false;
    kx::BufferPtr text = os_map_or_read(join_path(source, ".metadata.json"), existed, false);
    // A missing or empty metadata file leaves meta_ empty, and open() then passes null metadata.
    if (text && text->size() > 0) {
        std::string json(reinterpret_cast<const char*>(text->data()), text->size());
        parse_metadata(json.c_str(), meta_, this->source());
    }
}

void FSDriver::walk(const std::string& folder, const std::string& below) {
    // The lambda captures nothing, so the driver and the current prefix reach it through this
    // context pointer.
    struct Context {
        FSDriver* driver;
        const std::string* below;
    } context{this, &below};
    os_walk_directory(
        folder,
        [](void* raw, const char* directory, const char* name, std::uint32_t kind) {
            auto& context = *static_cast<Context*>(raw);
            FSDriver& driver = *context.driver;
            // This is the path relative to the source. With prefix "sub", name "a.png" and mount
            // point "gfx", it is "sub/a.png", the entry path is "gfx/sub/a.png", and the key is
            // its lower-case form.
            std::string below = join_path(*context.below, name);
            EntryPath names = make_entry_path(driver.mount_point(), below, kind == FILE_TYPE_DIRECTORY);
            FSEntry entry;
            entry.path = std::move(names.path);
            entry.key = std::move(names.key);
            entry.real_path = normalized_keep_case(join_path(directory, name));
            if (kind == FILE_TYPE_DIRECTORY)
                strip_trailing_separators(entry.real_path);
            entry.kind = kind;
            // The real path is copied first because entry is moved into the vector on the next
            // line.
            std::string real_path = entry.real_path;
            driver.entries_.push_back(std::move(entry));
            // The recursion runs after the directory's own push, which gives the pre-order
            // numbering.
            if (kind == FILE_TYPE_DIRECTORY)
                driver.walk(real_path, below);
        },
        &context);
}

const FSEntry& FSDriver::entry(std::uint64_t index) const {
    return entries_[static_cast<std::size_t>(index)];
}

void FSDriver::for_each_file(FileCallback callback, void* context) {
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        const FSEntry& item = entries_[index];
        callback(context, index, item.key.c_str(), item.path.c_str(), item.kind);
    }
}

std::int32_t FSDriver::stat(std::uint64_t index, FileStat& out) {
    // A successful stat returns 1; a failure zeroes out and returns 0.
    if (os_stat(entry(index).real_path, out))
        return 1;
    out = FileStat{};
    return 0;
}

IFile* FSDriver::open(std::uint64_t index) {
    const FSEntry& item = entry(index);
    // Metadata is keyed by the entry's normalised real path.
    auto found = meta_.find(item.real_path);
    const FileMeta* meta = found == meta_.end() ? nullptr : &found->second;
    return WinFileRaw::create_for_driver(item.real_path, source(), meta, &open_count_);
}

IBufFuture* FSDriver::buf_future(std::uint64_t index) {
    const FSEntry& item = entry(index);
    // Directories give no future.
    if (item.kind != FILE_TYPE_FILE)
        return nullptr;
    return FileBufFuture::create(&open_count_, item.real_path);
}

kx::Reader* FSDriver::reader(std::uint64_t index) {
    if (entry(index).kind != FILE_TYPE_FILE)
        return nullptr;
    IFile* file = open(index);
    if (!file)
        return nullptr;
    kx::Reader* inner = make_reader(file);
    if (!inner) {
        // When no reader can be made, the opened file is released here so that its open count
        // drops again.
        file->release();
        return nullptr;
    }
    // From here on, the FileReader holds both the file and the inner reader.
    return new FileReader(file, inner);
}

IDriver* create_fs_driver(std::uint64_t id, const char* requested_source, const char* source,
                          const char* mount_point, const char* tag, char*, std::uint64_t, bool* stop) {
    *stop = false;
    FileStat stat;
    // A missing path, or one that is not a directory, is refused without error text.
    if (!os_stat(source, stat) || stat.type != FILE_TYPE_DIRECTORY)
        return nullptr;
    return new FSDriver(id, requested_source, source, mount_point, tag);
}

}  // namespace kxvfs
