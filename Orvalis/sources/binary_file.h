// Byte streams of the model file. Numbers, vectors and matrices go through the io::write* / io::read*
// functions (binary_io.h). Streams report no failure through these operations; a reader that runs out of
// input throws.
#pragma once

#include <cstddef>
#include <string>

namespace io {

class IBinaryFileW {
public:
    virtual ~IBinaryFileW() = default;
    virtual bool isOpen() const = 0;
    // Puts n bytes at the current position and advances it; returns n.
    virtual std::size_t write(const void* data, std::size_t n) = 0;
    virtual void seek(std::size_t position) = 0;
    virtual std::size_t tell() const = 0;
    virtual const char* name() const = 0;
    // u32 byte length, then the bytes (no NUL). The model file writes a string-table index instead.
    virtual void writeString(const std::string& text);
};

class IBinaryFileR {
public:
    virtual ~IBinaryFileR() = default;
    // Fills n bytes from the current position and advances it.
    virtual std::size_t read(void* data, std::size_t n) = 0;
    // Mirror of IBinaryFileW::writeString: u32 length, then the bytes. The text stays owned by the reader
    // until its next readString; callers copy it at once.
    virtual const char* readString();

private:
    std::string lastString_;
};

}  // namespace io
