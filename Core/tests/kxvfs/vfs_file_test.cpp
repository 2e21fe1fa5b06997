/*
 * Tests the layer's free functions for writing, opening, reading, streaming and hashing files,
 * plus the in-memory reader MemReader. Files live on a temporary drive, and some tests add mounts
 * to the process-wide file system that GlobalMounts removes again. A path with a leading slash is
 * a VFS path: the real-path functions refuse it, while read_file and VFS_file_md5 resolve it
 * through the mounts. Most tests pin the exact log lines, including which ones the silent flag
 * suppresses and which it leaves in place. open_file picks a MemReader or a WinFileRaw by size and
 * mode, which the tests check with dynamic_cast.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kxvfs/Drivers/DataProviders/win_file_raw.h"
#include "kxvfs/file_md5.h"
#include "kxvfs/manager.h"
#include "kxvfs/mem_reader.h"
#include "kxvfs/vfs.h"
#include "support.h"

using testing::HasSubstr;
using testing::Not;
using win32stub::testing::TempDrive;

// A VFS path is refused with false, no line is logged even without silent, and no file appears at
// the root.
TEST(WriteFile, VfsPathIsRefusedSilentlyAndCreatesNothing) {
    TempDrive drive;
    LogCapture log;
    EXPECT_FALSE(kxvfs::write_file("/out.uvk", "abc", 3, false));
    EXPECT_THAT(log.text(), Not(HasSubstr("KXCORESTATIC")));
    EXPECT_FALSE(std::filesystem::exists("/out.uvk"));
}

TEST(WriteFile, TruncatesInPlaceToTheNewSize) {
    TempDrive drive;
    // 5000 bytes are rewritten with 123, and afterwards the file holds exactly those 123 bytes and
    // no old tail.
    std::string path = drive.write("model.uvk", pattern_bytes(5000));
    std::string fresh = pattern_bytes(123);
    EXPECT_TRUE(kxvfs::write_file(path, fresh.data(), fresh.size(), false));
    EXPECT_EQ(posix_content(drive.posix("model.uvk")), fresh);

    // A zero-length write empties the file rather than leaving it as it was.
    EXPECT_TRUE(kxvfs::write_file(path, "", 0, false));
    EXPECT_EQ(std::filesystem::file_size(drive.posix("model.uvk")), 0u);

    EXPECT_TRUE(kxvfs::write_file(drive.path("new.uvk"), "xyz", 3, true));
    EXPECT_EQ(posix_content(drive.posix("new.uvk")), "xyz");
}

// The CreateFile line comes from the raw file layer and stays even with silent set; silent only
// drops write_file's own line.
TEST(WriteFile, MissingFolderFailsWithSystemLineEvenWhenSilent) {
    TempDrive drive;
    std::string path = drive.path("no\\model.uvk");
    std::string system_line = "[" + path + "] CreateFile(REWRITE): " + text_of(ERROR_PATH_NOT_FOUND);
    std::string own_line = "Can't open file '" + path + "' from real path fs.";
    {
        LogCapture log;
        EXPECT_FALSE(kxvfs::write_file(path, "a", 1, false));
        std::string text = log.text();
        EXPECT_THAT(text, HasFileLayerMessage(system_line));
        EXPECT_THAT(text, HasFileLayerMessage(own_line));
    }
    LogCapture log;
    EXPECT_FALSE(kxvfs::write_file(path, "a", 1, true));
    std::string text = log.text();
    EXPECT_THAT(text, HasFileLayerMessage(system_line));
    EXPECT_THAT(text, Not(HasSubstr(own_line)));
    // A failed write creates no folder on the way.
    EXPECT_FALSE(std::filesystem::exists(drive.posix("no")));
}

TEST(OpenRealFile, VfsPathAndUnknownModeGiveNullWithTheMessage) {
    TempDrive drive;
    std::string path = drive.write("f.txt", "data");
    LogCapture log;
    // A VFS path with silent false logs its own line; the same path with silent true below logs
    // nothing, so the text counts it once.
    EXPECT_EQ(kxvfs::open_real_file("/f.txt", kxvfs::RO, false), nullptr);
    // 3 is a mode value open_real_file doesn't accept, so it returns null and logs the real path.
    EXPECT_EQ(kxvfs::open_real_file(path, static_cast<kxvfs::OpenMode>(3), false), nullptr);
    EXPECT_EQ(kxvfs::open_real_file("/f.txt", kxvfs::RO, true), nullptr);
    std::string text = log.text();
    EXPECT_EQ(count_of(text, "Can't open file '/f.txt' from real path fs."), 1u);
    EXPECT_THAT(text, HasFileLayerMessage("Can't open file '" + path + "' from real path fs."));
}

TEST(OpenFile, SmallReadOnlyFilesComeBackInMemory) {
    TempDrive drive;
    struct Case {
        std::size_t size;
        kxvfs::OpenMode mode;
        bool in_memory;
    };
    // The limit is 0x100000 = 1048576 bytes. A read-only file of 1048575 bytes comes back as a
    // MemReader, while one of exactly 1048576 comes back as a WinFileRaw. Append is never held in
    // memory, even at 10 bytes.
    const Case cases[] = {
        {0, kxvfs::RO, true},
        {0x100000 - 1, kxvfs::RO, true},
        {0x100000, kxvfs::RO, false},
        {10, kxvfs::APPEND, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string bytes = pattern_bytes(c.size);
        // The same name is rewritten for each case, so each open sees only that case's bytes.
        std::string path = drive.write("f.bin", bytes);
        kxvfs::IFile* file = kxvfs::open_file(path, c.mode, false);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(dynamic_cast<kxvfs::MemReader*>(file) != nullptr, c.in_memory);
        EXPECT_EQ(dynamic_cast<kxvfs::WinFileRaw*>(file) != nullptr, !c.in_memory);
        EXPECT_EQ(std::string(file->name()), path);
        if (c.mode == kxvfs::RO) {
            std::string read(c.size, '\0');
            // Asking for one byte more than the file holds checks that the read stops at the end.
            EXPECT_EQ(file->read(read.data(), c.size + 1), c.size);
            EXPECT_EQ(read, bytes);
        }
        file->release();
    }
}

// read_file finds /m/x.txt through the mount, but open_file takes only real paths and still fails.
TEST(OpenFile, VfsPathFailsEvenWhenTheManagerHasIt) {
    TempDrive drive;
    drive.write("tree\\x.txt", "mounted");
    GlobalMounts mounts;
    ASSERT_NE(mounts.mount(drive.path("tree"), "/m", true), kxvfs::kInvalidMountId);
    ASSERT_TRUE(kxvfs::read_file("/m/x.txt", false));
    LogCapture log;
    EXPECT_EQ(kxvfs::open_file("/m/x.txt", kxvfs::RO, false), nullptr);
    EXPECT_THAT(log.text(), HasFileLayerMessage("Can't open file '/m/x.txt' from real path fs."));
}

TEST(MemReader, ReadSeekAndSkipStayInsideTheBuffer) {
    kx::BufferPtr buffer = kx::MemBuffer::create(10);
    std::memcpy(buffer->data(), "0123456789", 10);
    // A 300-character name is cut to 256.
    auto* reader = new kxvfs::MemReader(buffer, std::string(300, 'n'));
    EXPECT_EQ(std::strlen(reader->name()), 256u);
    EXPECT_STREQ(reader->path(), "");
    char out[16] = {};
    EXPECT_EQ(reader->read(out, 4), 4u);
    EXPECT_EQ(std::string(out, 4), "0123");
    // From 4, skip(7) would pass the end at 10, so it fails and leaves the position alone; skip(6)
    // lands exactly on 10 and succeeds.
    EXPECT_FALSE(reader->skip(7));
    EXPECT_EQ(reader->tell(), 4u);
    EXPECT_TRUE(reader->skip(6));
    EXPECT_EQ(reader->read(out, 4), 0u);
    // Unlike WinFileRaw, seeking past the end clamps to the buffer's size of 10.
    EXPECT_TRUE(reader->seek(99));
    EXPECT_EQ(reader->tell(), 10u);
    EXPECT_TRUE(reader->seek(8));
    // From offset 8 only 2 bytes remain.
    EXPECT_EQ(reader->read(out, 16), 2u);
    EXPECT_EQ(reader->write("x", 1), 0u);
    // read_all hands back the very buffer the reader was built on.
    EXPECT_EQ(reader->read_all().get(), buffer.get());
    std::int64_t value;
    EXPECT_FALSE(reader->find_int_meta("k", &value));
    reader->release();
    // After release only the local pointer holds the buffer, so the reader took no lasting
    // reference.
    EXPECT_EQ(buffer->ref_count(), 1u);
}

TEST(ReadFile, RealPathsAndVfsPathsWithNothingMounted) {
    TempDrive drive;
    std::string empty = drive.write("empty.txt", "");
    // An empty file gives a non-null buffer of size 0, not a failure.
    kx::BufferPtr buffer = kxvfs::read_file(empty, false);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->size(), 0u);
    std::string path = drive.write("f.txt", "some text");
    EXPECT_EQ(content_of(kxvfs::read_file(path, false)), "some text");

    std::string missing = drive.path("none.txt");
    {
        LogCapture log;
        EXPECT_FALSE(kxvfs::read_file(missing, false));
        EXPECT_FALSE(kxvfs::read_file("/none.txt", false));
        // A leading backslash is a real path.
        EXPECT_FALSE(kxvfs::read_file("\\none.txt", false));
        std::string text = log.text();
        EXPECT_THAT(text, HasFileLayerMessage("Can't open file '" + missing + "' from fs\n"));
        EXPECT_THAT(text, HasFileLayerMessage("Can't open file '\\none.txt' from fs\n"));
        // One line per failed call: real paths use the "from fs" wording, while the VFS path with
        // nothing mounted uses "Can't open file: ".
        EXPECT_EQ(count_of(text, "KXCORESTATIC"), 3u);
        EXPECT_THAT(text, HasFileLayerMessage("Can't open file: /none.txt\n"));
    }
    LogCapture log;
    // With silent set, none of the three layers logs.
    EXPECT_FALSE(kxvfs::read_file(missing, true));
    EXPECT_FALSE(kxvfs::read_file("/none.txt", true));
    EXPECT_THAT(log.text(), Not(HasSubstr("KXCORESTATIC")));
}

TEST(ReadFile, RealFileIntoAHintReusesIt) {
    TempDrive drive;
    std::string path = drive.write("f.txt", "into the hint");
    kx::BufferPtr hint = kx::MemBuffer::create(3);
    kx::IBuffer* raw = hint.get();
    // The 3-byte hint is smaller than the 13 bytes read, yet the same object comes back holding
    // them all.
    kx::BufferPtr result = kxvfs::read_real_file_into(path, hint, false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result.get(), raw);
    EXPECT_EQ(content_of(result), "into the hint");

    LogCapture log;
    EXPECT_FALSE(kxvfs::read_real_file_into(drive.path("none"), nullptr, false));
    EXPECT_THAT(log.text(), HasFileLayerMessage("Can't open file '" + drive.path("none") + "' from real path fs."));
}

TEST(OpenReader, RealFilesStreamAndMissingOnesAreLogged) {
    TempDrive drive;
    // Just above the in-memory limit, so open_reader streams from the file; remaining() still
    // reports the full size.
    std::string bytes = pattern_bytes(0x100000 + 17);
    std::string path = drive.write("big.bin", bytes);
    kxvfs::ReaderPtr reader = kxvfs::open_reader(path, false);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->remaining(), bytes.size());
    // 1048593 bytes in pieces of 1000 leaves a last piece of 593, so the short final read is
    // covered too.
    EXPECT_EQ(read_pieces(*reader, 1000), bytes);
    reader.reset();

    std::string missing = drive.path("none.bin");
    LogCapture log;
    EXPECT_FALSE(kxvfs::open_reader(missing, false));
    std::string text = log.text();
    // A missing file leaves one line from each layer it passes through: CreateFile, the real-path
    // open and the reader.
    EXPECT_THAT(text, HasFileLayerMessage("[" + missing + "] CreateFile(RO): " + text_of(ERROR_FILE_NOT_FOUND)));
    EXPECT_THAT(text, HasFileLayerMessage("Can't open file '" + missing + "' from real path fs."));
    EXPECT_THAT(text, HasFileLayerMessage("Can't open file: " + missing + "\n"));
}

TEST(FileMd5, AgreesWithMd5sumForRealAndMountedPaths) {
    TempDrive drive;
    drive.write("tree\\f.bin", pattern_bytes(4097));
    std::string expected;
    {
        // md5sum prints the 32-character hex digest first, which serves as the independent
        // reference.
        std::string command = "md5sum '" + drive.posix("tree/f.bin") + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[128] = {};
        ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
        pclose(pipe);
        expected.assign(line, 32);
    }
    auto hex = [](const std::uint8_t* digest) {
        std::string out;
        char pair[3];
        for (int i = 0; i < 16; ++i) {
            std::snprintf(pair, sizeof pair, "%02x", digest[i]);
            out += pair;
        }
        return out;
    };
    std::uint8_t digest[16];
    // 1 means success; the real path is hashed directly.
    ASSERT_EQ(VFS_file_md5(drive.path("tree\\f.bin").c_str(), digest), 1);
    EXPECT_EQ(hex(digest), expected);
    GlobalMounts mounts;
    ASSERT_NE(mounts.mount(drive.path("tree"), "/t", true), kxvfs::kInvalidMountId);
    std::fill(std::begin(digest), std::end(digest), 0);
    // The mounted name is given as F.BIN and still resolves to f.bin.
    ASSERT_EQ(VFS_file_md5("/t/F.BIN", digest), 1);
    EXPECT_EQ(hex(digest), expected);

    // Prefilled with 0xAB, so the failed call below is shown to leave the digest untouched.
    std::fill(std::begin(digest), std::end(digest), 0xAB);
    LogCapture log;
    EXPECT_EQ(VFS_file_md5("/t/none.bin", digest), 0);
    // This message ends with a period, unlike read_file's.
    EXPECT_THAT(log.text(), HasFileLayerMessage("Can't open file: /t/none.bin.\n"));
    EXPECT_EQ(hex(digest), "abababababababababababababababab");
}
