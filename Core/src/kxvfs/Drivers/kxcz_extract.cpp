#include "kxvfs/Drivers/kxcz_extract.h"

#include <boost/lockfree/queue.hpp>
#include <zstd.h>

#include <algorithm>

#include "kxvfs/log.h"

namespace kxvfs {

namespace {

struct ContextQueue {
    boost::lockfree::queue<ZSTD_DCtx*> contexts{4};
    ~ContextQueue() {
        contexts.consume_all([](ZSTD_DCtx* context) { ZSTD_freeDCtx(context); });
    }
};

ContextQueue g_queue;

constexpr std::uint64_t kMaxFrameHeader = 18;
// The most content a zstd frame can give per stored byte: a 4-byte RLE block gives at most 128 KiB.
constexpr std::uint64_t kMaxZstdRatio = 0x20000 / 4;

// Whether [offset, offset + length) lies inside the archive.
bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t archive_size) {
    return length <= archive_size && offset <= archive_size - length;
}

kx::BufferPtr refuse(const char* format, const char* name) {
    log_error(format, name);
    return {};
}

}  // namespace

kx::BufferPtr extract_kxcz_member(OverlappedFile& archive, std::uint64_t archive_size, const KXCZRecord& record,
                                  const char* name, kx::BufferPtr& buffer) {
    const std::uint64_t size = record.size;
    if (!record.is_zstd()) {
        if (!within(record.data_offset, size, archive_size))
            return refuse("Can't extract file %s.", name);
        kx::BufferPtr out = kx::MemBuffer::resize_or_create(std::move(buffer), size);
        if (!out || (size && archive.read_at(record.data_offset, out->data(), size) != size))
            return {};
        return out;
    }

    const std::uint64_t stored = record.stored_size;
    if (size > ~std::uint64_t{0} - stored || !within(record.data_offset, stored, archive_size))
        return refuse("Can't extract file %s.", name);
    // The recorded size is outside input: the frame's header must declare it, and the stored bytes must be able
    // to hold it, before anything is sized.
    std::uint8_t header[kMaxFrameHeader];
    std::uint64_t header_size = std::min<std::uint64_t>(stored, sizeof header);
    if (archive.read_at(record.data_offset, header, header_size) != header_size)
        return {};
    unsigned long long declared = ZSTD_getFrameContentSize(header, header_size);
    if (declared == ZSTD_CONTENTSIZE_UNKNOWN || declared == ZSTD_CONTENTSIZE_ERROR || declared != size ||
        size / kMaxZstdRatio > stored)
        return refuse("Can't extract file %s.", name);

    // The compressed bytes go after the content area, so one buffer serves both.
    kx::BufferPtr out = kx::MemBuffer::resize_or_create(std::move(buffer), size + stored);
    if (!out)
        return {};
    std::uint8_t* frame = out->data() + size;
    if (stored && archive.read_at(record.data_offset, frame, stored) != stored)
        return {};

    ZSTD_DCtx* context = nullptr;
    if (!g_queue.contexts.pop(context))
        context = ZSTD_createDCtx();
    if (!context)
        return {};
    std::size_t result = ZSTD_decompressDCtx(context, out->data(), size, frame, stored);
    g_queue.contexts.push(context);
    if (result != size)
        return refuse("Can't decompress file %s.", name);
    static_cast<kx::MemBuffer*>(out.get())->resize(size);
    return out;
}

}  // namespace kxvfs
