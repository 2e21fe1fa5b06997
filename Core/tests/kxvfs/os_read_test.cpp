/*
 * Tests how kxvfs turns a file into a buffer. os_map_or_read reads small files into memory and
 * maps files of 0x100000 bytes or more, or any nonempty file when asked to map always. It reports
 * through existed whether the file was there. MappedFileBuffer objects come from a pool that
 * counts those in use, and os_read_into reuses a buffer the caller passes as a hint.
 */
#include <cstring>

#include "kx/buffer.h"
#include "kx/object_pool.h"
#include "kxvfs/mapped_file_buffer.h"
#include "support.h"

using win32stub::testing::TempDrive;

namespace {

// True only for a MappedFileBuffer, so memory buffers give false.
bool is_mapped(const kx::BufferPtr& buffer) {
    return dynamic_cast<kxvfs::MappedFileBuffer*>(buffer.get()) != nullptr;
}

}  // namespace

TEST(OsMapOrRead, ReadsSmallFilesAndMapsLargeOnes) {
    // The threshold is 0x100000: 0xFFFFF bytes are read, 0x100000 and above are mapped, and
    // map_always maps even 10 bytes.
    struct Case {
        std::size_t size;
        bool map_always;
        bool mapped;
    } cases[] = {
        {1, false, false},
        {0xFFFFF, false, false},
        {0x100000, false, true},
        {0x100001, false, true},
        {10, true, true},
    };
    TempDrive drive;
    for (const Case& c : cases) {
        std::string content = pattern_bytes(c.size);
        std::string path = drive.write("f" + std::to_string(c.size), content);
        bool existed = false;
        kx::BufferPtr buffer = kxvfs::os_map_or_read(path, existed, c.map_always);
        ASSERT_TRUE(buffer) << c.size;
        EXPECT_TRUE(existed);
        EXPECT_EQ(is_mapped(buffer), c.mapped) << c.size;
        EXPECT_EQ(content_of(buffer), content) << c.size;
    }
}

TEST(OsMapOrRead, EmptyMissingAndFailedReads) {
    TempDrive drive;
    bool existed = false;
    // An empty file gives the shared EmptyBuffer instance even with map_always, and existed is
    // still true.
    kx::BufferPtr empty = kxvfs::os_map_or_read(drive.write("empty", ""), existed, true);
    EXPECT_TRUE(existed);
    EXPECT_EQ(empty.get(), kx::EmptyBuffer::instance().get());

    // existed is preset to true so that the test shows a missing file sets it to false.
    existed = true;
    EXPECT_FALSE(kxvfs::os_map_or_read(drive.path("none"), existed, false));
    EXPECT_FALSE(existed);

    std::string small = drive.write("small", "0123456789");
    // The next read returns only 4 of 10 bytes, and that short read yields null while existed
    // stays true.
    win32stub::testing::limit_next_read(4);
    EXPECT_FALSE(kxvfs::os_map_or_read(small, existed, false)) << "a short read is a failure";
    EXPECT_TRUE(existed);

    // The file opened, so existed stays true even though the mapping fails.
    win32stub::testing::fail_next_map_view(ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(kxvfs::os_map_or_read(small, existed, true)) << "an unmapped view is a failure, not an empty file";
    EXPECT_TRUE(existed);
}

TEST(MappedFileBuffer, EmptyFileHasNoViewAndFailedViewGivesAnEmptyBuffer) {
    TempDrive drive;
    HANDLE empty = kxvfs::os_open_file(drive.write("empty", ""), GENERIC_READ, OPEN_EXISTING, 0);
    // An empty file gets INVALID_HANDLE_VALUE as its mapping and size 0, and the buffer has no
    // view: null data, size 0.
    kx::BufferPtr buffer = kxvfs::MappedFileBuffer::create(empty, INVALID_HANDLE_VALUE, 0);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->data(), nullptr);
    EXPECT_EQ(buffer->size(), 0u);

    HANDLE file = kxvfs::os_open_file(drive.write("ten", "0123456789"), GENERIC_READ, OPEN_EXISTING, 0);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    win32stub::testing::fail_next_map_view(ERROR_NOT_ENOUGH_MEMORY);
    // A failed view still yields an empty buffer object, whereas os_map_or_read turns the same
    // failure into null.
    buffer = kxvfs::MappedFileBuffer::create(file, mapping, 10);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->data(), nullptr);
    EXPECT_EQ(buffer->size(), 0u);
}

TEST(MappedFileBuffer, ObjectsGoBackToTheirPool) {
    TempDrive drive;
    // Counts are compared with the level before, so pool objects held elsewhere don't matter.
    std::uint32_t before = kxvfs::MappedFileBuffer::pool().in_use();
    {
        bool existed;
        kx::BufferPtr buffer = kxvfs::os_map_or_read(drive.write("f", "data"), existed, true);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(kxvfs::MappedFileBuffer::pool().in_use(), before + 1);
        // A second BufferPtr shares the one pooled object, so the count stays one higher until
        // both go out of scope.
        kx::BufferPtr copy = buffer;
    }
    EXPECT_EQ(kxvfs::MappedFileBuffer::pool().in_use(), before);
}

TEST(OsReadInto, ReusesTheHintOnBothSidesOfTheThreshold) {
    TempDrive drive;
    // Sizes just below and just above 0x100000 cover both ways of reading.
    for (std::size_t size : {std::size_t{0xFFFFF}, std::size_t{0x100001}}) {
        std::string content = pattern_bytes(size);
        std::string path = drive.write("f" + std::to_string(size), content);
        kx::BufferPtr hint = kx::MemBuffer::create(16);
        kx::IBuffer* hint_object = hint.get();
        // The 16-byte hint is too small for either size, yet the same object comes back holding
        // the whole file, so that object itself is resized.
        kx::BufferPtr result = kxvfs::os_read_into(path, hint);
        ASSERT_TRUE(result);
        EXPECT_FALSE(hint) << "the hint is taken out";
        EXPECT_EQ(result.get(), hint_object);
        EXPECT_EQ(content_of(result), content);

        kx::BufferPtr none;
        // Without a hint a fresh buffer is made.
        result = kxvfs::os_read_into(path, none);
        ASSERT_TRUE(result);
        EXPECT_EQ(content_of(result), content);
    }
}

TEST(OsReadInto, FailuresGiveNull) {
    TempDrive drive;
    kx::BufferPtr hint = kx::MemBuffer::create(4);
    // A missing file gives null before the hint is taken.
    EXPECT_FALSE(kxvfs::os_read_into(drive.path("none"), hint));
    EXPECT_TRUE(hint) << "an unopened file leaves the hint";

    std::string path = drive.write("f", "0123456789");
    win32stub::testing::limit_next_read(3);
    // A short read fails even though a hint was given.
    EXPECT_FALSE(kxvfs::os_read_into(path, hint)) << "a short read is a failure";

    kx::BufferPtr none;
    // An empty file with no hint still gives a non-null buffer of size 0.
    kx::BufferPtr empty = kxvfs::os_read_into(drive.write("empty", ""), none);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);
}
