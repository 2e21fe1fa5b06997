// kxvfs::KXCZDriver: mounts a KXCZ archive. The index is read once by the factory and never changes; members are
// numbered 0 .. F - 1 in index order and directories F .. F + D - 1. Members whose path would leave the mount point
// are not listed (the factory logs them). The archive file is opened on the first open, future or reader, and
// member files, futures and readers may then be used on any thread; each holds the open-object count up while it
// lives. create_kxcz_driver is its factory: null without error text when "<source>.kxcz" (or a source already
// ending in ".kxcz") cannot be opened, null with "KXCZDriver: Failed to open kxcz archive %s. Reason: %s." when the
// archive is refused.
#pragma once

#include <atomic>

#include "kxvfs/Drivers/driver.h"
#include "kxvfs/Drivers/kxcz_format.h"
#include "kxvfs/overlapped_file.h"

namespace kxvfs {

class KXCZDriver final : public IDriver {
public:
    KXCZDriver(std::uint64_t id, const char* requested_source, const char* source, const char* mount_point,
               const char* tag, std::uint64_t archive_size, KXCZTables tables);
    ~KXCZDriver() override;

    void for_each_file(FileCallback callback, void* context) override;
    // An index at or beyond F + D throws std::out_of_range ("invalid vector subscript").
    std::int32_t stat(std::uint64_t index, FileStat& out) override;
    IFile* open(std::uint64_t index) override;
    const char* name() override { return "KXCZDriver"; }
    bool has_open_files() override { return open_count_.load() != 0; }
    IBufFuture* buf_future(std::uint64_t index) override;
    // Members of up to 1 MiB are read whole into memory; larger ones stream, exactly their size long (MemberReader).
    kx::Reader* reader(std::uint64_t index) override;

    OverlappedFile& archive() { return archive_; }
    std::uint64_t archive_size() const { return archive_size_; }
    const KXCZTables& tables() const { return tables_; }

private:
    // The member's index when it is a member and the archive can be opened.
    bool openable(std::uint64_t index);

    OverlappedFile archive_;
    std::uint64_t archive_size_;
    std::atomic<std::uint64_t> open_count_{0};
    KXCZTables tables_;
};

IDriver* create_kxcz_driver(std::uint64_t id, const char* requested_source, const char* source,
                            const char* mount_point, const char* tag, char* error_text, std::uint64_t error_capacity,
                            bool* stop);

}  // namespace kxvfs
