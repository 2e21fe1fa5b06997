// model::StringCollectingFileW: an output stream that keeps no bytes and adds every string written to it to
// a string pool, in the order written. A writer walks a model through it to learn the string table before it
// writes the file. It reports itself not open, so writers of bulk data may skip computing bytes that nobody
// keeps. Not thread-safe; the pool is borrowed.
#pragma once

#include <cstddef>

#include "binary_file.h"
#include "string_pool.h"

namespace model {

class StringCollectingFileW final : public io::IBinaryFileW {
public:
    explicit StringCollectingFileW(StringPool& strings) : strings_(strings) {}

    bool isOpen() const override { return false; }
    std::size_t write(const void*, std::size_t n) override {
        position_ += n;
        return n;
    }
    void seek(std::size_t position) override { position_ = position; }
    std::size_t tell() const override { return position_; }
    const char* name() const override { return "strings"; }
    void writeString(const std::string& text) override;

private:
    StringPool& strings_;
    std::size_t position_ = 0;
};

}  // namespace model
