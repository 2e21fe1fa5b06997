// Reads every member of a mounted archive driver three ways, whole through a future (reusing the previous
// member's buffer, so a byte left unwritten shows), whole through an open file, and as a stream, and traps when
// they disagree: a whole read is its member's recorded size, and a stream is exactly the content a whole read
// gave, or else ends with a read error. Memory stays bounded by the drivers' own size checks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kxvfs/Drivers/driver.h"
#include "kxvfs/file.h"
#include "kxvfs/owning_reader.h"
#include "kxvfs/read_error.h"

namespace fuzz {

inline void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Streams the member and compares it with `whole` when the whole read succeeded.
inline void check_stream(kx::Reader& reader, kx::IBuffer* whole, std::uint64_t size) {
    std::uint64_t at = 0;
    auto matches = [&](const std::uint8_t* bytes, std::uint64_t n) {
        check(at + n <= size);
        if (whole && n)
            check(std::memcmp(whole->data() + at, bytes, n) == 0);
    };
    std::vector<std::uint8_t> piece(65536);
    try {
        check(reader.remaining() == size);
        kx::ReadView view = reader.peek();
        matches(view.data, view.size);
        at += reader.skip(3);
        // Odd piece sizes, so reads straddle the readers' blocks.
        for (std::uint64_t n = 1;; n = n * 7 % piece.size() + 1) {
            std::uint64_t got = reader.read(piece.data(), n);
            if (got == 0)
                break;
            matches(piece.data(), got);
            at += got;
        }
        check(at == size);
    } catch (const kx::ReadError&) {
        check(!whole);  // a member that reads whole also streams
    }
}

inline void check_members(kxvfs::IDriver& driver) {
    std::vector<std::uint64_t> files;
    driver.for_each_file(
        [](void* context, std::uint64_t index, const char* key, const char* path, std::uint32_t kind) {
            check(key[0] && path[0]);
            if (kind == kxvfs::FILE_TYPE_FILE)
                static_cast<std::vector<std::uint64_t>*>(context)->push_back(index);
        },
        &files);
    kx::BufferPtr previous;
    for (std::uint64_t index : files) {
        kxvfs::FileStat stat;
        driver.stat(index, stat);
        kx::BufferPtr whole;
        if (kxvfs::IBufFuture* future = driver.buf_future(index)) {
            future->get(whole, previous);
            future->release();
        }
        check(!whole || whole->size() == stat.size);
        if (kxvfs::IFile* file = driver.open(index)) {
            kx::BufferPtr again = file->read_all();
            check(!again == !whole);
            if (again && whole && whole->size())
                check(again->size() == whole->size() && std::memcmp(again->data(), whole->data(), whole->size()) == 0);
            file->release();
        }
        try {
            if (kxvfs::ReaderPtr reader{driver.reader(index)})
                check_stream(*reader, whole.get(), stat.size);
        } catch (const kx::ReadError&) {
            check(!whole);  // a stream that cannot be set up
        }
        if (whole)
            previous = std::move(whole);
    }
    check(!driver.has_open_files());
}

}  // namespace fuzz
