/*
 * Tests out-of-memory reporting. The first failure logs an ALERT, shows an abort/retry/ignore
 * message box and, when a debugger is attached, breaks into it. Every later failure logs only an
 * ERROR starting "More out of memory", with no box and no break. kx_malloc, kx_realloc and the kx
 * containers all report through kx_out_of_memory, which names the caller and the size.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "kx/containers.h"
#include "kx/memory.h"
#include "log_capture.h"
#include "win32/message_box.h"

namespace {

// 2^60 bytes, the 1152921504606846976 that appears in the messages.
constexpr std::size_t huge = std::size_t{1} << 60;
// The console prefixes each line with this timestamp.
constexpr const char* stamp = "1970-01-01 00:00:00.000 ";

class OutOfMemory : public OutOfMemoryCapture {};

}  // namespace

TEST_F(OutOfMemory, FirstFailureIsAnAlertWithABoxLaterOnesAreErrors) {
    const unsigned breaks = win32stub::testing::debug_break_count();
    EXPECT_EQ(kx_malloc(huge), nullptr);
    EXPECT_EQ(console(), std::string(stamp) +
                             "ALERT   KXCORESTATIC (main): Out of memory in kx_malloc for 1152921504606846976 bytes.\n");
    auto boxes = win32stub::testing::take_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"ALERT  ");
    EXPECT_EQ(boxes[0].text, u"Out of memory in kx_malloc for 1152921504606846976 bytes.");
    EXPECT_EQ(boxes[0].type,
              MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON2 | MB_SYSTEMMODAL | MB_TOPMOST | MB_SETFOREGROUND);

    void* block = kx_malloc(16);
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "still here", 11);
    // A failed kx_realloc returns null and leaves the old block and its contents in place.
    EXPECT_EQ(kx_realloc(block, huge), nullptr);
    EXPECT_STREQ(static_cast<char*>(block), "still here");
    std::free(block);

    // Other code can report a failure directly, under its own name.
    kx_out_of_memory("SharedBuffer", 64);
    EXPECT_EQ(console(),
              std::string(stamp) + "ERROR   KXCORESTATIC (main): More out of memory in kx_realloc for 1152921504606846976 bytes.\n" +
                  stamp + "ERROR   KXCORESTATIC (main): More out of memory in SharedBuffer for 64 bytes.\n");
    EXPECT_TRUE(win32stub::testing::take_message_boxes().empty());
    EXPECT_EQ(win32stub::testing::debug_break_count(), breaks);
}

TEST_F(OutOfMemory, OnlyTheFirstFailureBreaksIntoAnAttachedDebugger) {
    const unsigned breaks = win32stub::testing::debug_break_count();
    win32stub::testing::set_debugger_present(true);
    kx_out_of_memory("kx_malloc", 1048576);
    kx_out_of_memory("kx_malloc", 1048576);
    win32stub::testing::set_debugger_present(false);
    EXPECT_EQ(win32stub::testing::debug_break_count(), breaks + 1);
    EXPECT_EQ(console(), std::string(stamp) + "ALERT   KXCORESTATIC (main): Out of memory in kx_malloc for 1048576 bytes.\n" +
                             stamp + "ERROR   KXCORESTATIC (main): More out of memory in kx_malloc for 1048576 bytes.\n");
}

TEST_F(OutOfMemory, ContainersThrowBadAllocAfterTheReport) {
    kx::vector<int> numbers{1, 2, 3};
    // 2^58 ints of 4 bytes each make the same 2^60-byte request. The vector throws after the
    // report and keeps its three elements.
    EXPECT_THROW(numbers.reserve(std::size_t{1} << 58), std::bad_alloc);
    EXPECT_EQ(numbers.size(), 3u);
    EXPECT_EQ(win32stub::testing::take_message_boxes().size(), 1u);
    EXPECT_NE(console().find("Out of memory in kx_malloc for 1152921504606846976 bytes."), std::string::npos);
}
