// kxvfs::ZDriver: mounts a zip archive. The directory is read once by the factory and never changes; a member
// ".metadata.json" at the archive's root is read when the driver is built, attaches its metadata to the other
// members and is itself neither listed nor openable. Members are served three ways: open files (the member
// inflated whole on first read), futures (one whole-member read) and streams (positional reads of the archive,
// inflated as they go, exactly the member's size long: see MemberReader). Every file, future and stream counts as
// open until released, and they point into the entry table, so the driver must outlive them (the manager keeps a
// driver with open files). Built on the mounting thread, called under the manager's lock afterwards; files,
// futures and streams are used by one thread each.
// create_zip_driver is its factory: null without text when neither the source nor the source with ".zip" exists,
// null with "ZipDriver: Failed to open zip archive %s. Reason: %s" when the existing file is no readable archive.
#pragma once

#include <atomic>
#include <cstdint>

#include "kxvfs/Drivers/driver.h"
#include "kxvfs/Drivers/zip_archive.h"
#include "kxvfs/file_meta.h"
#include "kxvfs/overlapped_file.h"

namespace kxvfs {

class ZDriver final : public IDriver {
public:
    ZDriver(std::uint64_t id, const char* requested_source, const char* source, const char* mount_point,
            const char* tag, ZipEntries entries);

    void for_each_file(FileCallback callback, void* context) override;
    std::int32_t stat(std::uint64_t index, FileStat& out) override;
    // Null for a directory or when the archive cannot be opened.
    IFile* open(std::uint64_t index) override;
    const char* name() override { return "ZipDriver"; }
    bool has_open_files() override { return open_count_.load() != 0; }
    std::string& info(std::string& out) override {
        out = "ZDriver::no info";
        return out;
    }
    IBufFuture* buf_future(std::uint64_t index) override;
    // Also null for a member of a method other than stored and deflate; kx::ZlibError when the inflate stream
    // cannot be set up.
    kx::Reader* reader(std::uint64_t index) override;

    const ZipEntries& entries() const { return entries_; }
    const MetaTable& meta() const { return meta_; }

private:
    // An index out of range throws std::out_of_range "invalid vector subscript".
    const ZipEntry& entry(std::uint64_t index) const;
    void load_metadata();

    OverlappedFile archive_;
    std::atomic<std::uint64_t> open_count_{0};
    ZipEntries entries_;
    MetaTable meta_;
};

IDriver* create_zip_driver(std::uint64_t id, const char* requested_source, const char* source,
                           const char* mount_point, const char* tag, char* error_text, std::uint64_t error_capacity,
                           bool* stop);

}  // namespace kxvfs
