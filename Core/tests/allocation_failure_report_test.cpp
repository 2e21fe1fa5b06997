/*
 * Checks what the out-of-memory handler logs when a SharedBuffer, a MemBuffer's growth and an
 * ObjectPool chunk cannot be allocated.
 */
#include <gtest/gtest.h>

#include <string>

#include "kx/buffer.h"
#include "kx/object_pool.h"
#include "log_capture.h"

// Failed allocations of buffers and pools reach the one out-of-memory handler with their site and size.
class AllocationFailureReport : public OutOfMemoryCapture {};

TEST_F(AllocationFailureReport, SharedBufferReportsTheBlockThenThePayload) {
    EXPECT_FALSE(kx::SharedBuffer::create(std::uint64_t{1} << 50));
    std::string logged = console();
    // kx_malloc is asked for 32 bytes more than the 2^50-byte payload, 1125899906842624, that the
    // SharedBuffer line below reports.
    EXPECT_NE(logged.find("ALERT   KXCORESTATIC (main): Out of memory in kx_malloc for 1125899906842656 bytes.\n"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("ERROR   KXCORESTATIC (main): More out of memory in SharedBuffer for 1125899906842624 bytes.\n"),
              std::string::npos)
        << logged;
}

TEST_F(AllocationFailureReport, MemBufferGrowthReportsTheReallocation) {
    auto buffer = kx::MemBuffer::create(16);
    EXPECT_FALSE(static_cast<kx::MemBuffer*>(buffer.get())->resize(std::uint64_t{1} << 50));
    // The reallocation is asked for exactly the new size, 2^50.
    EXPECT_NE(console().find("Out of memory in kx_realloc for 1125899906842624 bytes.\n"), std::string::npos);
}

TEST_F(AllocationFailureReport, PoolReportsTheChunkSize) {
    // Two 2^20 arguments make 2^40 bytes of slots, so no chunk can be allocated and acquire
    // returns nullptr.
    kx::ObjectPool pool("huge", 0x100000u, 0x100000u);
    EXPECT_EQ(pool.acquire(), nullptr);
    // 2^40 bytes of slots, the alignment mask and 9.
    EXPECT_NE(console().find("Out of memory in kx_malloc for 1099511627792 bytes.\n"), std::string::npos);
}
