// kxvfs::KXCZFile: an open member of a mounted KXCZ archive. The content is extracted on first need and kept until
// release(); a failed extraction is tried again by the next operation that needs it. name() is the member's VFS
// path, path() the archive's. Objects come from a pool; the driver's open-object count is held up while the file
// lives, which keeps the driver alive. One thread at a time.
#pragma once

#include <atomic>

#include "kxvfs/Drivers/kxcz_format.h"
#include "kxvfs/file.h"

namespace kxvfs {

class KXCZDriver;

class KXCZFile final : public IFile {
public:
    // Null when the pool cannot grow. `meta` may be null.
    static KXCZFile* create(KXCZDriver* driver, const KXCZRecord& record, const KXCZEntry& entry,
                            std::atomic<std::uint64_t>* open_count, const FileMeta* meta);

    const char* name() override { return entry_.path.c_str(); }
    const char* path() override;
    std::uint64_t read(void* destination, std::uint64_t n) override;
    std::uint64_t write(const void*, std::uint64_t) override { return 0; }
    std::uint64_t tell() override { return position_; }
    // False beyond the member's size.
    bool seek(std::uint64_t position) override;
    std::uint64_t size() override { return record_.size; }
    kx::BufferPtr read_all() override;
    void release() override;
    bool find_string_meta(const char* key, const char** out) override;
    bool find_float_meta(const char* key, double* out) override;
    bool find_int_meta(const char* key, std::int64_t* out) override;
    // False (position unchanged) when fewer than n bytes remain.
    bool skip(std::uint64_t n) override;

private:
    KXCZFile(KXCZDriver* driver, const KXCZRecord& record, const KXCZEntry& entry,
             std::atomic<std::uint64_t>* open_count, const FileMeta* meta);
    ~KXCZFile() override;
    bool make_content();

    KXCZDriver* driver_;
    KXCZRecord record_;
    KXCZEntry entry_;
    std::uint64_t position_ = 0;
    kx::BufferPtr content_;
    std::atomic<std::uint64_t>* open_count_;
    const FileMeta* meta_;
};

}  // namespace kxvfs
