// kxvfs::MemReader: a read-only IFile over one buffer in memory, named after the file it was read from (cut to
// 256 bytes). Owned by its caller, ended with release(); one thread at a time.
#pragma once

#include <cstdint>
#include <string_view>

#include "kxvfs/file.h"

namespace kxvfs {

class MemReader final : public IFile {
public:
    MemReader(kx::BufferPtr buffer, std::string_view name);

    const char* name() override { return name_; }
    const char* path() override { return ""; }
    std::uint64_t read(void* destination, std::uint64_t n) override;
    std::uint64_t write(const void*, std::uint64_t) override { return 0; }
    std::uint64_t tell() override { return position_; }
    // Past the end stops at the end; always true.
    bool seek(std::uint64_t position) override;
    std::uint64_t size() override;
    kx::BufferPtr read_all() override { return buffer_; }
    void release() override { delete this; }
    bool find_string_meta(const char*, const char**) override { return false; }
    bool find_float_meta(const char*, double*) override { return false; }
    bool find_int_meta(const char*, std::int64_t*) override { return false; }
    // False (position unchanged) when fewer than n bytes remain.
    bool skip(std::uint64_t n) override;

private:
    kx::BufferPtr buffer_;
    std::uint64_t position_ = 0;
    std::uint16_t name_length_;
    char name_[257];
};

}  // namespace kxvfs
