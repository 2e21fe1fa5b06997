// kxvfs::IDriver: the base of the mount drivers (folder, zip, KXCZ). A driver indexes one source under a mount
// point and opens its entries by index (0 up to the count it lists through for_each_file). Its strings and id are
// fixed at construction; the mount count is atomic. kxvfs::IBufFuture: a deferred whole-file read.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "kx/buffer.h"
#include "kxvfs/file_stat.h"

namespace kx {
class Reader;
}

namespace kxvfs {

class IFile;

class IBufFuture {
public:
    virtual ~IBufFuture() = default;
    // Reads the whole file into `out` (reusing `hint` when given) and returns `out`.
    virtual kx::BufferPtr& get(kx::BufferPtr& out, kx::BufferPtr hint) = 0;
    virtual void release() = 0;
};

class IDriver {
public:
    // callback(context, index, key: lower-case normalised path, path, kind: FILE_TYPE_*)
    using FileCallback = void (*)(void* context, std::uint64_t index, const char* key, const char* path,
                                  std::uint32_t kind);

    IDriver(std::uint64_t id, const char* requested_source, const char* source, const char* mount_point,
            const char* tag);
    virtual ~IDriver() = default;

    virtual void for_each_file(FileCallback callback, void* context) = 0;
    // Fills `out` (zeroed when the entry cannot be examined).
    virtual std::int32_t stat(std::uint64_t index, FileStat& out) = 0;
    virtual IFile* open(std::uint64_t index) = 0;
    // The driver's kind: "FSDriver", "ZipDriver", "KXCZDriver".
    virtual const char* name() = 0;
    // True while a file, reader or future of the driver is alive.
    virtual bool has_open_files() = 0;
    virtual void destroy() { delete this; }
    virtual std::uint64_t refresh() { return 0; }
    virtual bool skips_observer() { return false; }
    // A text about the mount.
    virtual std::string& info(std::string& out) {
        out.clear();
        return out;
    }
    virtual IBufFuture* buf_future(std::uint64_t index) = 0;
    virtual kx::Reader* reader(std::uint64_t index) = 0;

    const char* tag() const { return tag_.c_str(); }
    const char* source() const { return source_.c_str(); }
    const char* requested_source() const { return requested_source_.c_str(); }
    const char* mount_point() const { return mount_point_.c_str(); }
    std::uint64_t id() const { return id_; }
    void add_mount() { mount_count_.fetch_add(1); }
    // The new count.
    std::uint64_t remove_mount() { return mount_count_.fetch_sub(1) - 1; }
    std::uint64_t mount_count() const { return mount_count_.load(); }

private:
    std::string tag_;
    std::string source_;
    std::string requested_source_;
    std::string mount_point_;
    std::uint64_t id_;
    std::atomic<std::uint64_t> mount_count_{1};
};

// How the manager makes drivers: null when the factory cannot serve the source (a reason may go to error_text;
// *stop ends the search through further factories).
using DriverFactory = IDriver* (*)(std::uint64_t id, const char* requested_source, const char* source,
                                   const char* mount_point, const char* tag, char* error_text,
                                   std::uint64_t error_capacity, bool* stop);

}  // namespace kxvfs
