/*
 * Decompresses one zstd frame from a source reader, using the source's peeked bytes as input and
 * skipping them in the source once zstd has consumed them all. Every public call ends in step:
 * read first drains the peek block through ReadAheadBlock::take, while skip and peek decompress
 * into that 1024-byte block. Decoder contexts are shared process-wide through a cache of eight
 * nodes moved between two lock-free stacks. The constructor takes a context, and the destructor
 * resets it and returns it, or frees it when the cache is full.
 */
#include "kxvfs/zstd_decompress_reader.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

#include <zstd.h>
#include <zstd_errors.h>

#include "kxvfs/read_error.h"

namespace kx {

// Travels with a cached decoder: the unread rest of the source's current peek view (pos advances
// as zstd consumes it) and whether the frame has ended or failed, after which step returns 0.
struct ZstdStreamContext {
    ZSTD_DCtx* context = nullptr;
    ZSTD_inBuffer window{nullptr, 0, 0};
    bool finished = false;
};

namespace {

constexpr std::uint64_t kPeekCapacity = 1024;
constexpr std::uint64_t kBlockThreshold = 256;
// Both the number of nodes and the bound on idle contexts.
constexpr std::size_t kCachedContexts = 8;

// A stack of nodes whose head is all ones while a pop owns it, so a popper reads `next` of a node no one else can
// take at the same time (no ABA, no stale reads).
struct CacheNode {
    CacheNode* next = nullptr;
    ZstdStreamContext* held = nullptr;
};

class NodeStack {
public:
    // Waits while a pop holds the head, then links the node above the observed head; a failed CAS
    // reloads head and retries.
    void push(CacheNode* node) {
        auto head = head_.load(std::memory_order_relaxed);
        for (;;) {
            if (head == kBusy) {
                head = head_.load(std::memory_order_relaxed);
                continue;
            }
            node->next = reinterpret_cast<CacheNode*>(head);
            if (head_.compare_exchange_weak(head, reinterpret_cast<std::uintptr_t>(node), std::memory_order_release,
                                            std::memory_order_relaxed))
                return;
        }
    }

    // Claims the head by swapping in kBusy, so no push or pop can change the stack while
    // node->next is read; the release store of next both unlinks the node and ends the claim. An
    // empty stack returns nullptr at once.
    CacheNode* pop() {
        auto head = head_.load(std::memory_order_relaxed);
        for (;;) {
            if (head == 0)
                return nullptr;
            if (head == kBusy) {
                head = head_.load(std::memory_order_relaxed);
                continue;
            }
            if (head_.compare_exchange_weak(head, kBusy, std::memory_order_acquire, std::memory_order_relaxed))
                break;
        }
        auto* node = reinterpret_cast<CacheNode*>(head);
        head_.store(reinterpret_cast<std::uintptr_t>(node->next), std::memory_order_release);
        return node;
    }

private:
    static constexpr std::uintptr_t kBusy = ~std::uintptr_t{0};
    std::atomic<std::uintptr_t> head_{0};
};

// At most kCachedContexts idle contexts: one node each, moved between the empty and the carrying stack.
class StreamContextCache {
public:
    // All nodes start on the empty stack, so the first eight give_back calls can keep their
    // contexts.
    StreamContextCache() {
        for (CacheNode& node : nodes_)
            empty_.push(&node);
    }
    // Frees only the idle contexts; any still held by a reader are not touched here.
    ~StreamContextCache() {
        while (CacheNode* node = carrying_.pop())
            destroy(node->held);
    }

    // Prefers a cached context and puts its node back on the empty stack; otherwise it builds one,
    // throwing std::bad_alloc when zstd cannot create it.
    ZstdStreamContext* take() {
        if (CacheNode* node = carrying_.pop()) {
            ZstdStreamContext* held = std::exchange(node->held, nullptr);
            empty_.push(node);
            idle_count_.fetch_sub(1);
            return held;
        }
        auto* held = new ZstdStreamContext;
        held->context = ZSTD_createDCtx();
        if (!held->context) {
            delete held;
            throw std::bad_alloc();
        }
        return held;
    }

    // A reset session and a cleared window let the next reader start a fresh frame; with no empty
    // node left, eight contexts are already idle and this one is freed.
    void give_back(ZstdStreamContext* held) {
        CacheNode* node = empty_.pop();
        if (!node) {
            destroy(held);
            return;
        }
        ZSTD_DCtx_reset(held->context, ZSTD_reset_session_and_parameters);
        held->window = {nullptr, 0, 0};
        held->finished = false;
        node->held = held;
        idle_count_.fetch_add(1);
        carrying_.push(node);
    }

    std::uint32_t size() const { return idle_count_.load(); }

private:
    static void destroy(ZstdStreamContext* held) {
        ZSTD_freeDCtx(held->context);
        delete held;
    }

    CacheNode nodes_[kCachedContexts];
    NodeStack empty_;
    NodeStack carrying_;
    std::atomic<std::uint32_t> idle_count_{0};
};

StreamContextCache& cache() {
    static StreamContextCache instance;
    return instance;
}

}  // namespace

std::uint32_t zstd_stream_contexts_cached() {
    return cache().size();
}

ZstdDecompressReader::ZstdDecompressReader(Reader* source, std::uint64_t expected_total)
    : context_(cache().take()), expected_(expected_total), source_(source), holder_{kPeekCapacity, nullptr} {}

ZstdDecompressReader::~ZstdDecompressReader() {
    ReadAheadBlock::free(holder_.block);
    cache().give_back(context_);
}

// Refills the window from the source's peek whenever it is used up, then decompresses until the
// output is full, the frame ends or an error throws.
std::uint64_t ZstdDecompressReader::step(void* destination, std::uint64_t n) {
    ZstdStreamContext& held = *context_;
    if (held.finished || n == 0)
        return 0;
    ZSTD_outBuffer out{destination, static_cast<std::size_t>(n), 0};
    for (;;) {
        // An empty peek leaves the window at size 0, which the no-progress check relies on.
        if (held.window.pos == held.window.size) {
            ReadView view = source_->peek();
            if (view.size)
                held.window = {view.data, static_cast<std::size_t>(view.size), 0};
        }
        std::size_t produced_before = out.pos;
        std::size_t result = ZSTD_decompressStream(held.context, &out, &held.window);
        // zstd counts calls without progress only once a frame header is read, so a source that ends before or
        // inside the header would keep this loop going for ever.
        if (held.window.size == 0 && out.pos == produced_before && !ZSTD_isError(result) && result != 0)
            result = static_cast<std::size_t>(-static_cast<std::ptrdiff_t>(ZSTD_error_noForwardProgress_inputEmpty));
        // The whole view is skipped only once zstd has taken all of it, so the source never passes
        // bytes the decoder has not read.
        if (held.window.pos == held.window.size && held.window.size != 0) {
            if (source_->skip(held.window.size) < held.window.size)
                throw ReadFormatError();
            held.window = {nullptr, 0, 0};
        }
        // The frame's end fixes the real total: for example, 4000 bytes produced before plus 96
        // now makes expected_ 4096.
        if (result == 0) {
            held.finished = true;
            frame_ended_ = true;
            expected_ = produced_ + out.pos;
            return out.pos;
        }
        // Marked finished first, so later calls return 0 instead of feeding the failed context.
        if (ZSTD_isError(result)) {
            held.finished = true;
            throw ZstdError(result);
        }
        if (out.pos == out.size)
            return out.pos;
    }
}

// Only newly decompressed bytes add to produced_, because peek counted the block's bytes when it
// filled them.
std::uint64_t ZstdDecompressReader::read(void* destination, std::uint64_t n) {
    ReadAheadBlock::Taken taken = ReadAheadBlock::take(holder_, destination, n, kBlockThreshold);
    std::uint64_t got = step(taken.destination, taken.left);
    produced_ += got;
    return taken.taken + got;
}

// Drops buffered bytes first, then decompresses the rest into the block as scratch, one chunk at a
// time. It returns less than n when the frame ends or no block can be had.
std::uint64_t ZstdDecompressReader::skip(std::uint64_t n) {
    std::uint64_t done = std::min(n, buffered());
    if (done)
        holder_.block->begin += done;
    if (done == n)
        return done;
    if (!holder_.block)
        holder_.block = ReadAheadBlock::allocate(holder_.chunk);
    if (!holder_.block)
        return done;
    while (done < n) {
        std::uint64_t got = step(holder_.block->bytes(), std::min(n - done, holder_.chunk));
        if (got == 0)
            break;
        produced_ += got;
        done += got;
    }
    return done;
}

std::uint64_t ZstdDecompressReader::remaining() {
    // Peeked bytes were counted when they were decompressed. A frame longer than announced must not make the
    // count wrap.
    return (expected_ > produced_ ? expected_ - produced_ : 0) + buffered();
}

ReadView ZstdDecompressReader::peek() {
    if (!holder_.block)
        holder_.block = ReadAheadBlock::allocate(holder_.chunk);
    ReadAheadBlock* block = holder_.block;
    if (!block)
        return {};
    // Refills only an empty block, so repeated peeks return the same bytes; at the frame's end the
    // view is empty.
    if (!block->buffered()) {
        block->begin = 0;
        block->end = 0;
        block->end = step(block->bytes(), holder_.chunk);
        produced_ += block->end;
    }
    return {block->bytes() + block->begin, block->buffered()};
}

}  // namespace kx
