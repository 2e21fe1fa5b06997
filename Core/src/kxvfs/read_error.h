// The exceptions of the archive index readers and the decompressing stream readers. kx::ReadError is their common
// base; what() is the message. They copy like std::runtime_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace kx {

class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Input ended before the data did: "Not enough input data".
class ReadFormatError : public ReadError {
public:
    ReadFormatError();
};

// A zstd error code with the library's name for it.
class ZstdError : public ReadError {
public:
    explicit ZstdError(std::size_t code);
    std::uint64_t code() const { return code_; }

private:
    std::uint64_t code_;
};

// An inflate result with the stream's message, or zlib's text for the result when the stream has none.
class ZlibError : public ReadError {
public:
    ZlibError(std::int32_t code, const char* stream_message);
    std::int32_t code() const { return code_; }

private:
    std::int32_t code_;
};

}  // namespace kx
