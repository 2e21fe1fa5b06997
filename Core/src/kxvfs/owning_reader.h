// Readers that own what they read from. FileReaderWrapper forwards to an inner reader and ends it on destruction;
// FileReader also owns the file that inner reader reads, and closes it first. kxvfs::ReaderPtr ends a reader
// with release(). One thread at a time.
#pragma once

#include <memory>

#include "kxvfs/file.h"
#include "kxvfs/reader.h"

namespace kxvfs {

struct ReaderRelease {
    void operator()(kx::Reader* reader) const noexcept {
        if (reader)
            reader->release();
    }
};
using ReaderPtr = std::unique_ptr<kx::Reader, ReaderRelease>;

class FileReaderWrapper : public kx::Reader {
public:
    explicit FileReaderWrapper(kx::Reader* inner) : inner_(inner) {}
    ~FileReaderWrapper() override;
    std::uint64_t read(void* destination, std::uint64_t n) override { return inner_->read(destination, n); }
    std::uint64_t skip(std::uint64_t n) override { return inner_->skip(n); }
    std::uint64_t remaining() override { return inner_->remaining(); }
    const char* name() override { return inner_->name(); }
    kx::ReadView peek() override { return inner_->peek(); }

protected:
    void end_inner();

private:
    kx::Reader* inner_;
};

class FileReader final : public FileReaderWrapper {
public:
    // Takes both: `inner` reads `file`.
    FileReader(IFile* file, kx::Reader* inner) : FileReaderWrapper(inner), file_(file) {}
    ~FileReader() override;

private:
    IFile* file_;
};

}  // namespace kxvfs
