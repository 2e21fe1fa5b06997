// kxvfs::OverlappedFileReader: streams the byte range [start, end) of an archive file with positional reads, so
// several readers of one archive can work at once. The archive file is not owned and must be open and outlive the
// reader. Reads of 128 KiB and more go straight into the caller's memory; peek() reads up to 1 MiB ahead. A short
// positional read gives a short count, never an exception. One thread at a time.
#pragma once

#include <cstdint>

#include "kxvfs/overlapped_file.h"
#include "kxvfs/reader.h"

namespace kxvfs {

class OverlappedFileReader final : public kx::Reader {
public:
    // An end before the start is an empty range.
    OverlappedFileReader(OverlappedFile* file, std::uint64_t start, std::uint64_t end);
    ~OverlappedFileReader() override;
    OverlappedFileReader(const OverlappedFileReader&) = delete;
    OverlappedFileReader& operator=(const OverlappedFileReader&) = delete;

    std::uint64_t read(void* destination, std::uint64_t n) override;
    std::uint64_t skip(std::uint64_t n) override;
    std::uint64_t remaining() override;
    // The archive's path.
    const char* name() override { return file_->path().c_str(); }
    kx::ReadView peek() override;

private:
    std::uint64_t left() const { return end_ > position_ ? end_ - position_ : 0; }
    std::uint64_t buffered() const { return holder_.block ? holder_.block->buffered() : 0; }

    OverlappedFile* file_;
    std::uint64_t position_;
    std::uint64_t end_;
    kx::ReadAheadBlock::Holder holder_;
};

}  // namespace kxvfs
