/*
 * Holds a member's stream to its recorded size. read and skip share take, which loops on the
 * content reader until the clamped request is met. Once the recorded size is reached, take and
 * peek run check_end.
 */
#include "kxvfs/Drivers/member_reader.h"

#include <algorithm>

#include "kxvfs/read_error.h"

namespace kxvfs {

std::uint64_t MemberReader::read(void* destination, std::uint64_t n) {
    return take(static_cast<std::uint8_t*>(destination), n);
}

std::uint64_t MemberReader::skip(std::uint64_t n) {
    return take(nullptr, n);
}

std::uint64_t MemberReader::take(std::uint8_t* destination, std::uint64_t n) {
    // A request past the end returns only what is left rather than throwing.
    const std::uint64_t want = std::min(n, remaining());
    std::uint64_t done = 0;
    while (done < want) {
        const std::uint64_t left = want - done;
        std::uint64_t got = destination ? content().read(destination + done, left) : content().skip(left);
        // No bytes from the content while some of the recorded size remains means the content
        // ended early.
        if (got == 0)
            throw kx::ReadFormatError();
        done += got;
        delivered_ += got;
    }
    if (delivered_ == size_)
        check_end();
    return done;
}

std::uint64_t MemberReader::remaining() {
    return size_ - delivered_;
}

kx::ReadView MemberReader::peek() {
    const std::uint64_t left = remaining();
    if (left == 0) {
        check_end();
        return {};
    }
    kx::ReadView view = content().peek();
    if (view.size == 0)
        throw kx::ReadFormatError();
    view.size = std::min(view.size, left);
    return view;
}

void MemberReader::check_end() {
    if (end_checked_)
        return;
    // Not remembered when it fails, so every later call fails the same way.
    if (content().peek().size != 0)
        throw kx::ReadError("Member data runs past its recorded size");
    // Content that has no bytes left but has not reached its own end is refused as well.
    if (!content_ended())
        throw kx::ReadFormatError();
    end_checked_ = true;
}

}  // namespace kxvfs
