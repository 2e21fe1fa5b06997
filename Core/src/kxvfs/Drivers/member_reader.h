// kxvfs::MemberReader: the stream of one archive member, exactly its recorded size long. The content comes from
// another reader (the member's stored bytes, or a decompressing reader over them). When that content ends before
// the recorded size the stream ends with kx::ReadFormatError; when it goes on past it, with kx::ReadError. So a
// damaged member is never handed out cut short, run on into other bytes, or padded. The archive drivers' member
// streams derive from it. One thread at a time.
#pragma once

#include <cstdint>

#include "kxvfs/reader.h"

namespace kxvfs {

class MemberReader : public kx::Reader {
public:
    std::uint64_t read(void* destination, std::uint64_t n) override;
    std::uint64_t skip(std::uint64_t n) override;
    // The recorded size less what was read or skipped.
    std::uint64_t remaining() override;
    // At most the bytes left of the recorded size.
    kx::ReadView peek() override;

protected:
    explicit MemberReader(std::uint64_t size) : size_(size) {}

    virtual kx::Reader& content() = 0;
    // Whether the content came to its own end: a decompressor's end of frame or stream; stored bytes always do.
    virtual bool content_ended() = 0;

private:
    // Reads into `destination`, or skips when it is null, up to n bytes and never past the recorded size.
    std::uint64_t take(std::uint8_t* destination, std::uint64_t n);
    // Once the recorded size is reached: the content must have ended there too.
    void check_end();

    std::uint64_t size_;
    std::uint64_t delivered_ = 0;
    bool end_checked_ = false;
};

}  // namespace kxvfs
