// model::MemBinaryFileW: the in-memory output stream of the model file writer. Writes insert at the current
// position (bytes behind it move back), so a writer can seek back and put a count or a table in front of
// what it already wrote; writing at the end appends without moving anything. Strings are written as u32
// indices into the stream's own string table. Not thread-safe.
#pragma once

#include <cstdint>

#include "binary_file.h"
#include "kx/containers.h"
#include "string_pool.h"

namespace model {

class MemBinaryFileW final : public io::IBinaryFileW {
public:
    MemBinaryFileW();

    bool isOpen() const override { return true; }
    // A position past the end is filled with zero bytes up to it first.
    std::size_t write(const void* data, std::size_t n) override;
    void seek(std::size_t position) override { position_ = position; }
    std::size_t tell() const override { return position_; }
    const char* name() const override { return "buffer"; }
    // The u32 table index of the text up to its first NUL.
    void writeString(const std::string& text) override;

    // Room for at least n bytes in all, so that writing up to n bytes never moves what is written.
    void reserve(std::size_t n) { buffer_.reserve(n); }
    const kx::vector<std::uint8_t>& getBuffer() const { return buffer_; }
    // Hands the bytes over and leaves the stream empty at position 0 (its string table stays).
    kx::vector<std::uint8_t> releaseBuffer();
    StringPool& getStringPool() { return strings_; }
    const StringPool& getStringPool() const { return strings_; }

private:
    kx::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
    StringPool strings_{4096};
};

}  // namespace model
