// Readers over an open kxvfs::IFile. The file is not owned: the caller keeps it alive and ends it after the reader.
#pragma once

#include "kxvfs/file.h"
#include "kxvfs/reader.h"

namespace kxvfs {

// Streams the file in place, with a read-ahead block filled only by peek().
class FileReaderImpl final : public kx::Reader {
public:
    FileReaderImpl(IFile* file, std::uint64_t chunk) : file_(file), holder_{chunk, nullptr} {}
    ~FileReaderImpl() override;
    std::uint64_t read(void* destination, std::uint64_t n) override;
    std::uint64_t skip(std::uint64_t n) override;
    std::uint64_t remaining() override;
    const char* name() override { return file_->name(); }
    kx::ReadView peek() override;

private:
    IFile* file_;
    kx::ReadAheadBlock::Holder holder_;
};

// The reader of the rest of the file: up to 1 MiB read at once into memory (a kx::BufferReader), more streamed
// (a FileReaderImpl). Null when the rest cannot be read whole or the reader cannot be allocated.
kx::Reader* make_reader(IFile* file);

}  // namespace kxvfs
