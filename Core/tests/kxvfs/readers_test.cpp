/*
 * Tests the readers kxvfs hands out for files and buffers. make_reader returns a BufferReader
 * holding the rest of the file when at most 0x100000 bytes remain from the file's position, and a
 * streaming reader beyond that. FileReaderImpl and ReadAheadBlock show how a peeked block serves
 * reads and skips before the file does. OpenReader releases whatever a test opened, and FakeDriver
 * fills in IDriver's pure methods so its base bookkeeping can be checked.
 */
#include <cstring>

#include "kxvfs/Drivers/DataProviders/win_file_raw.h"
#include "kxvfs/Drivers/driver.h"
#include "kxvfs/file_reader.h"
#include "support.h"

using win32stub::testing::TempDrive;

namespace {

// Releases the reader before the file it reads from, even when an assertion ends the test early.
struct OpenReader {
    kxvfs::IFile* file = nullptr;
    kx::Reader* reader = nullptr;
    ~OpenReader() {
        if (reader)
            reader->release();
        if (file)
            file->release();
    }
};

}  // namespace

TEST(MakeReader, MemoryUpToOneMebibyteStreamingBeyond) {
    // 0x100001 bytes at position 1 leave 0x100000 remaining, so they are held in memory like a
    // 0x100000-byte file. A position at the end and an empty file both give empty in-memory
    // readers.
    struct Case {
        std::size_t size;
        std::size_t position;
        bool in_memory;
    } cases[] = {
        {0x100000, 0, true},
        {0x100001, 0, false},
        {0x100001, 1, true},
        {500, 500, true},
        {0, 0, true},
    };
    TempDrive drive;
    for (const Case& c : cases) {
        std::string content = pattern_bytes(c.size);
        OpenReader r;
        r.file = kxvfs::open_file_raw(drive.write("f" + std::to_string(c.size), content));
        ASSERT_NE(r.file, nullptr);
        // The reader covers the file from its current position, not from its start.
        r.file->seek(c.position);
        r.reader = kxvfs::make_reader(r.file);
        ASSERT_NE(r.reader, nullptr);
        EXPECT_EQ(dynamic_cast<kx::BufferReader*>(r.reader) != nullptr, c.in_memory) << c.size << "@" << c.position;
        EXPECT_EQ(r.reader->remaining(), c.size - c.position);
        EXPECT_EQ(read_pieces(*r.reader, 70000), content.substr(c.position)) << c.size << "@" << c.position;
        EXPECT_EQ(r.reader->remaining(), 0u);
    }
}

TEST(MakeReader, ShortReadGivesNoReader) {
    TempDrive drive;
    OpenReader r;
    r.file = kxvfs::open_file_raw(drive.write("f", "0123456789"));
    win32stub::testing::limit_next_read(5);
    // A short read while loading a small file gives no reader at all.
    EXPECT_EQ(kxvfs::make_reader(r.file), nullptr);
}

TEST(FileReaderImpl, PeekFillsTheBlockThatReadsThenUse) {
    TempDrive drive;
    std::string content = pattern_bytes(0x100000 + 5000);
    OpenReader r;
    r.file = kxvfs::open_file_raw(drive.write("big", content));
    // The block is 4096 bytes, far less than the file, so reads must cross from the block into the
    // file.
    r.reader = new kxvfs::FileReaderImpl(r.file, 4096);
    EXPECT_EQ(std::string(r.reader->name()), drive.path("big"));

    kx::ReadView view = r.reader->peek();
    ASSERT_EQ(view.size, 4096u);
    EXPECT_EQ(std::memcmp(view.data, content.data(), 4096), 0);
    // Peeking does not use up any bytes.
    EXPECT_EQ(r.reader->remaining(), content.size());

    std::string got(100, '\0');
    EXPECT_EQ(r.reader->read(got.data(), 100), 100u);
    EXPECT_EQ(got, content.substr(0, 100));
    EXPECT_EQ(r.reader->skip(96), 96u);
    got.assign(10000, '\0');
    // After 100 bytes read and 96 skipped, 3900 are left in the block, so this read takes those
    // plus 6100 from the file and ends at offset 10196.
    EXPECT_EQ(r.reader->read(got.data(), 10000), 10000u) << "the block's rest, then the file";
    EXPECT_EQ(got, content.substr(196, 10000));
    EXPECT_EQ(r.reader->remaining(), content.size() - 10196);

    // Skipping 5000 moves to offset 15196, and the rest comes back in 300000-byte pieces.
    EXPECT_EQ(r.reader->skip(5000), 5000u);
    EXPECT_EQ(read_pieces(*r.reader, 300000), content.substr(15196));
    EXPECT_EQ(r.reader->peek().size, 0u);
}

TEST(FileReaderImpl, SkipConsumesTheBlockFirst) {
    TempDrive drive;
    std::string content = pattern_bytes(10000);
    OpenReader r;
    r.file = kxvfs::open_file_raw(drive.write("f", content));
    r.reader = new kxvfs::FileReaderImpl(r.file, 1000);
    r.reader->peek();
    // The block holds the first 1000 bytes, so the skip takes all of them plus 500 from the file,
    // leaving the position at 1500.
    EXPECT_EQ(r.reader->skip(1500), 1500u);
    char c;
    EXPECT_EQ(r.reader->read(&c, 1), 1u);
    EXPECT_EQ(c, content[1500]);
}

TEST(BufferReader, ReadSkipAndPeekStopAtTheEnd) {
    kx::BufferPtr buffer = kx::MemBuffer::create(10);
    std::memcpy(buffer->data(), "0123456789", 10);
    kx::BufferReader reader(buffer);
    // After skipping 3 of the 10 bytes, peek shows the remaining seven without moving the
    // position.
    EXPECT_EQ(reader.skip(3), 3u);
    kx::ReadView view = reader.peek();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data), view.size), "3456789");
    char text[4];
    EXPECT_EQ(reader.read(text, 4), 4u);
    EXPECT_EQ(std::string(text, 4), "3456");
    // Skip stops at the end and returns the 3 bytes that were left.
    EXPECT_EQ(reader.skip(100), 3u);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(reader.read(text, 4), 0u);
    EXPECT_EQ(reader.peek().size, 0u);
    // A BufferReader reports an empty name.
    EXPECT_EQ(std::string(reader.name()), "");
}

TEST(ReadAheadBlock, TakeMakesABlockBelowTheThresholdAndHandsOutBufferedBytes) {
    kx::ReadAheadBlock::Holder holder{64, nullptr};
    char out[100];
    // A 200-byte request leaves the holder without a block and reports all 200 bytes still to
    // read.
    kx::ReadAheadBlock::Taken taken = kx::ReadAheadBlock::take(holder, out, 200, 100);
    EXPECT_EQ(holder.block, nullptr) << "a large request needs no block";
    EXPECT_EQ(taken.taken, 0u);
    EXPECT_EQ(taken.left, 200u);

    // A 10-byte request creates the block, but the block is empty, so nothing is taken yet.
    taken = kx::ReadAheadBlock::take(holder, out, 10, 100);
    ASSERT_NE(holder.block, nullptr);
    EXPECT_EQ(taken.taken, 0u);
    std::memcpy(holder.block->bytes(), "abcdef", 6);
    // end marks how many bytes of the block are valid.
    holder.block->end = 6;
    // Four bytes are copied out, and destination points past them for the caller's next copy.
    taken = kx::ReadAheadBlock::take(holder, out, 4, 100);
    EXPECT_EQ(taken.taken, 4u);
    EXPECT_EQ(taken.destination, reinterpret_cast<std::uint8_t*>(out) + 4);
    EXPECT_EQ(std::string(out, 4), "abcd");
    // Only "ef" is left in the block, so 2 bytes are taken and 8 remain for the file.
    taken = kx::ReadAheadBlock::take(holder, out, 10, 100);
    EXPECT_EQ(taken.taken, 2u);
    EXPECT_EQ(taken.left, 8u);
    EXPECT_EQ(std::string(out, 2), "ef");
    // The block created by take must be freed by the caller.
    kx::ReadAheadBlock::free(holder.block);
}

namespace {

// Every pure method returns an empty result, so only the IDriver base behaviour is under test.
class FakeDriver final : public kxvfs::IDriver {
public:
    using IDriver::IDriver;
    void for_each_file(FileCallback, void*) override {}
    std::int32_t stat(std::uint64_t, kxvfs::FileStat&) override { return 0; }
    kxvfs::IFile* open(std::uint64_t) override { return nullptr; }
    const char* name() override { return "FakeDriver"; }
    bool has_open_files() override { return false; }
    kxvfs::IBufFuture* buf_future(std::uint64_t) override { return nullptr; }
    kx::Reader* reader(std::uint64_t) override { return nullptr; }
};

}  // namespace

TEST(IDriver, KeepsItsIdentityAndCountsMounts) {
    // The arguments come back as id, requested source, source and mount point in the checks below.
    kxvfs::IDriver* driver = new FakeDriver(7, "models", "models.kxcz", "/data", nullptr);
    EXPECT_EQ(driver->id(), 7u);
    EXPECT_STREQ(driver->requested_source(), "models");
    EXPECT_STREQ(driver->source(), "models.kxcz");
    EXPECT_STREQ(driver->mount_point(), "/data");
    EXPECT_STREQ(driver->tag(), "");
    EXPECT_EQ(driver->refresh(), 0u);
    EXPECT_FALSE(driver->skips_observer());
    std::string info = "left over";
    // info gives an empty result even when it is handed a string that already holds text.
    EXPECT_EQ(driver->info(info), "");
    // A new driver starts with one mount, add_mount raises the count and remove_mount returns the
    // new count.
    EXPECT_EQ(driver->mount_count(), 1u);
    driver->add_mount();
    EXPECT_EQ(driver->mount_count(), 2u);
    EXPECT_EQ(driver->remove_mount(), 1u);
    // The driver is released through destroy, not delete.
    driver->destroy();
}
