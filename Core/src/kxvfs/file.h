// kxvfs::IFile: an open file of any kind (real, in memory, archive member). Holders keep a raw pointer and end it
// with release(), never with delete. One thread at a time.
#pragma once

#include <cstdint>

#include "kx/buffer.h"

namespace kxvfs {

class IFile {
public:
    virtual ~IFile() = default;
    // Name for messages.
    virtual const char* name() = 0;
    // A second name; what it holds is the implementation's.
    virtual const char* path() = 0;
    // Up to n bytes at the position, which advances; the count read.
    virtual std::uint64_t read(void* destination, std::uint64_t n) = 0;
    // n bytes at the position; the count written (0 when read-only).
    virtual std::uint64_t write(const void* source, std::uint64_t n) = 0;
    virtual std::uint64_t tell() = 0;
    // Position from the start.
    virtual bool seek(std::uint64_t position) = 0;
    virtual std::uint64_t size() = 0;
    // The whole content (null on failure).
    virtual kx::BufferPtr read_all() = 0;
    // Ends the use: the implementation frees or recycles the object.
    virtual void release() = 0;
    // Metadata lookups; false without metadata or when the key holds another type.
    virtual bool find_string_meta(const char* key, const char** out) = 0;
    virtual bool find_float_meta(const char* key, double* out) = 0;
    virtual bool find_int_meta(const char* key, std::int64_t* out) = 0;
    virtual bool skip(std::uint64_t n) = 0;
};

}  // namespace kxvfs
