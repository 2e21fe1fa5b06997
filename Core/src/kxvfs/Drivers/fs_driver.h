// kxvfs::FSDriver: mounts a real folder. The tree is walked once when the driver is built (hidden items and names
// beginning with '.' are left out) and metadata is read from the folder's ".metadata.json"; both stay fixed.
// Entries are numbered in depth-first walk order. Built on the mounting thread, read under the manager's lock
// afterwards; the open count is atomic. create_fs_driver is its factory: null, without error text, unless the
// source is an existing folder.
#pragma once

#include <atomic>
#include <string>
#include "kx/containers.h"

#include "kxvfs/Drivers/driver.h"
#include "kxvfs/file_meta.h"

namespace kxvfs {

struct FSEntry {
    std::string path;       // mount path, normalised, case kept
    std::string key;        // path lower-cased
    std::string real_path;  // normalised, case kept
    std::uint32_t kind;     // FILE_TYPE_*
};

class FSDriver final : public IDriver {
public:
    FSDriver(std::uint64_t id, const char* requested_source, const char* source, const char* mount_point,
             const char* tag);

    void for_each_file(FileCallback callback, void* context) override;
    std::int32_t stat(std::uint64_t index, FileStat& out) override;
    IFile* open(std::uint64_t index) override;
    const char* name() override { return "FSDriver"; }
    bool has_open_files() override { return open_count_.load() != 0; }
    IBufFuture* buf_future(std::uint64_t index) override;
    kx::Reader* reader(std::uint64_t index) override;

    const kx::vector<FSEntry>& entries() const { return entries_; }
    const MetaTable& meta() const { return meta_; }

private:
    // An index out of range throws std::out_of_range "invalid vector subscript".
    const FSEntry& entry(std::uint64_t index) const;
    void walk(const std::string& folder, const std::string& below);

    kx::vector<FSEntry> entries_;
    std::atomic<std::uint64_t> open_count_{0};
    MetaTable meta_;
};

IDriver* create_fs_driver(std::uint64_t id, const char* requested_source, const char* source,
                          const char* mount_point, const char* tag, char* error_text, std::uint64_t error_capacity,
                          bool* stop);

}  // namespace kxvfs
