/*
 * Exercises WinFileRaw and OverlappedFile against real files on a temporary drive. The checks
 * cover positions, sizes, names, metadata and the exact log line each failing system call leaves.
 * Handles come from the static create_* factories and go back through release(), and the
 * driver-created ones also move the pool's in-use count and a caller's open counter. A LogCapture
 * surrounds only the calls whose stderr output is checked. HasFileLayerMessage needs the module
 * tag to appear somewhere before the message. The OverlappedFile tests read one archive from eight
 * threads at once, then probe end-of-file and failed opens.
 */
#include <thread>
#include <vector>

#include "kx/object_pool.h"
#include "kxvfs/Drivers/DataProviders/win_file_raw.h"
#include "kxvfs/file_meta.h"
#include "kxvfs/overlapped_file.h"
#include "support.h"

using kxvfs::WinFileRaw;
using win32stub::testing::TempDrive;
using testing::HasSubstr;
using testing::Not;

// A missing file gives null in both modes; the second argument only decides whether the CreateFile
// failure reaches the log.
TEST(WinFileRaw, ReadOnlyOpenOfAMissingFileLogsUnlessSilent) {
    TempDrive drive;
    std::string missing = drive.path("none.txt");
    {
        LogCapture log;
        EXPECT_EQ(WinFileRaw::create_ro(missing, false), nullptr);
        EXPECT_THAT(log.text(), HasFileLayerMessage("[" + missing + "] CreateFile(RO): " +
                                                    text_of(ERROR_FILE_NOT_FOUND)));
    }
    LogCapture log;
    EXPECT_EQ(WinFileRaw::create_ro(missing, true), nullptr);
    EXPECT_THAT(log.text(), Not(HasSubstr("KXCORESTATIC")));
}

TEST(WinFileRaw, RewriteTruncatesAppendAddsAndNamesAreSet) {
    TempDrive drive;
    std::string path = drive.write("f.txt", "previous content");
    // Rewrite truncates the existing 16-byte file, so size() is 0 right after opening.
    WinFileRaw* file = WinFileRaw::create_rewrite(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(file->name()), path);
    // Unlike the read-only handle in PositionOperations, a handle made by create_rewrite reports
    // an empty path().
    EXPECT_EQ(std::string(file->path()), "");
    EXPECT_EQ(file->size(), 0u);
    EXPECT_EQ(file->write("abc", 3), 3u);
    file->release();

    file = WinFileRaw::create_append(path);
    ASSERT_NE(file, nullptr);
    // Append opens at the end: after "abc" tell() is 3, and the next write lands there, so the
    // file ends up as "abcdef".
    EXPECT_EQ(file->tell(), 3u);
    EXPECT_EQ(file->write("def", 3), 3u);
    file->release();
    EXPECT_EQ(posix_content(drive.posix("f.txt")), "abcdef");

    // Append on a file that doesn't exist creates it.
    file = WinFileRaw::create_append(drive.path("new.txt"));
    ASSERT_NE(file, nullptr);
    file->release();
    EXPECT_TRUE(std::filesystem::exists(drive.posix("new.txt")));

    LogCapture log;
    // "no\\f" lies in a folder that doesn't exist, so both creating modes fail with
    // ERROR_PATH_NOT_FOUND, and each log line names its mode.
    EXPECT_EQ(WinFileRaw::create_rewrite(drive.path("no\\f")), nullptr);
    EXPECT_EQ(WinFileRaw::create_append(drive.path("no\\f")), nullptr);
    std::string text = log.text();
    EXPECT_THAT(text, HasFileLayerMessage("[" + drive.path("no\\f") + "] CreateFile(REWRITE): " +
                                          text_of(ERROR_PATH_NOT_FOUND)));
    EXPECT_THAT(text, HasFileLayerMessage("[" + drive.path("no\\f") + "] CreateFile(APPEND): " +
                                          text_of(ERROR_PATH_NOT_FOUND)));
}

TEST(WinFileRaw, PositionOperations) {
    TempDrive drive;
    WinFileRaw* file = WinFileRaw::create_ro(drive.write("f.txt", "0123456789"), false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(file->path()), drive.path("f.txt"));
    EXPECT_EQ(file->size(), 10u);
    // seek is absolute and skip is relative, so reading starts at 4 + 2 = 6 and gets 4 of the 8
    // bytes asked for, "6789".
    EXPECT_TRUE(file->seek(4));
    EXPECT_TRUE(file->skip(2));
    // Zeroed so that the four bytes read stay a terminated string for EXPECT_STREQ.
    char text[8] = {};
    EXPECT_EQ(file->read(text, 8), 4u);
    EXPECT_STREQ(text, "6789");
    EXPECT_EQ(file->read(text, 8), 0u);
    EXPECT_TRUE(file->skip(5)) << "moving past the end is allowed";
    // After the read the position is 10, and skip(5) takes it to 15 without complaint.
    EXPECT_EQ(file->tell(), 15u);
    // A read-only handle accepts no bytes.
    EXPECT_EQ(file->write("x", 1), 0u);
    file->release();
}

// Reading a handle opened for rewrite fails with access denied, and the log line carries the
// requested count, 4.
TEST(WinFileRaw, FailedCallsAreLoggedWithTheirAction) {
    TempDrive drive;
    std::string path = drive.path("w.txt");
    WinFileRaw* file = WinFileRaw::create_rewrite(path);
    ASSERT_NE(file, nullptr);
    LogCapture log;
    char text[4];
    EXPECT_EQ(file->read(text, 4), 0u);
    std::int64_t unused;
    // No metadata was attached to this handle, so the lookup fails.
    EXPECT_FALSE(file->find_int_meta("k", &unused));
    file->release();
    EXPECT_THAT(log.text(), HasFileLayerMessage("[" + path + "] ReadFile(4): " + text_of(ERROR_ACCESS_DENIED)));
}

TEST(WinFileRaw, ReadAllKeepsThePositionAndRefusesShortReads) {
    TempDrive drive;
    WinFileRaw* file = WinFileRaw::create_ro(drive.write("f.txt", "abcdef"), false);
    ASSERT_NE(file, nullptr);
    // read_all returns the whole file whatever the current position is, and it puts the position
    // back at 2 afterwards.
    file->seek(2);
    kx::BufferPtr all = file->read_all();
    ASSERT_TRUE(all);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(all->data()), all->size()), "abcdef");
    EXPECT_EQ(file->tell(), 2u);

    // The next read delivers only 3 of the 6 bytes, so read_all gives null, and the position is
    // still restored.
    win32stub::testing::limit_next_read(3);
    EXPECT_FALSE(file->read_all()) << "a buffer with an unread tail is never handed out";
    EXPECT_EQ(file->tell(), 2u);
    file->release();
}

TEST(WinFileRaw, DriverFilesCountAndCarryMetadata) {
    TempDrive drive;
    std::string path = drive.write("m.txt", "x");
    kxvfs::FileMeta meta;
    kxvfs::set_int_meta(meta, "lod", 3);
    kxvfs::set_string_meta(meta, "kind", "mesh");
    // The driver's counter of open files: create_for_driver raises it and release lowers it again.
    std::atomic<std::uint64_t> open_count{0};
    // Taken before the open, so the pool check is relative to whatever other handles are already
    // in use.
    std::uint32_t pooled = WinFileRaw::pool().in_use();

    // name() reports the real file, while path() reports the source path passed in here.
    WinFileRaw* file = WinFileRaw::create_for_driver(path, "T:\\source", &meta, &open_count);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(open_count.load(), 1u);
    EXPECT_EQ(WinFileRaw::pool().in_use(), pooled + 1);
    EXPECT_EQ(std::string(file->name()), path);
    EXPECT_EQ(std::string(file->path()), "T:\\source");
    std::int64_t lod = 0;
    double as_float = 0;
    const char* kind = nullptr;
    EXPECT_TRUE(file->find_int_meta("lod", &lod));
    EXPECT_EQ(lod, 3);
    // "lod" was stored as an integer, so a float lookup of the same key fails.
    EXPECT_FALSE(file->find_float_meta("lod", &as_float)) << "another type";
    EXPECT_TRUE(file->find_string_meta("kind", &kind));
    EXPECT_STREQ(kind, "mesh");
    EXPECT_FALSE(file->find_string_meta("none", &kind));
    file->release();
    EXPECT_EQ(open_count.load(), 0u);
    EXPECT_EQ(WinFileRaw::pool().in_use(), pooled);

    LogCapture log;
    // A failed open with no metadata leaves the counter at 0, so nothing is counted unless a
    // handle exists.
    EXPECT_EQ(WinFileRaw::create_for_driver(drive.path("gone"), "src", nullptr, &open_count), nullptr);
    EXPECT_EQ(open_count.load(), 0u);
    // Only the prefix is matched; the error text after it is not pinned.
    EXPECT_THAT(log.text(), HasFileLayerMessage("[" + drive.path("gone") + "] CreateFile(RO): "));
}

TEST(OverlappedFile, ThreadsReadTheirOwnOffsets) {
    TempDrive drive;
    // 65536 bytes whose values shift with position, so a read from the wrong offset shows.
    std::string content = pattern_bytes(1 << 16);
    kxvfs::OverlappedFile archive(drive.write("a.zip", content));
    // Before open(), read_at returns 0.
    EXPECT_EQ(archive.read_at(0, nullptr, 1), 0u) << "closed";
    ASSERT_TRUE(archive.open());
    // Opening an archive that is already open succeeds again.
    ASSERT_TRUE(archive.open());

    std::vector<std::string> got(8);
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                std::string piece(1000, '\0');
                std::uint64_t n = archive.read_at(static_cast<std::uint64_t>(t) * 8000 + round, piece.data(), 1000);
                // Resizing to n makes a short read compare unequal with the 1000-byte substring.
                piece.resize(n);
                if (piece != content.substr(static_cast<std::size_t>(t) * 8000 + round, 1000))
                    return;
            }
            got[t] = "ok";
        });
    for (auto& r : readers)
        r.join();
    for (const std::string& result : got)
        EXPECT_EQ(result, "ok");

    char tail[100];
    // 65526 + 100 passes the end, so only the last 10 bytes come back.
    EXPECT_EQ(archive.read_at(content.size() - 10, tail, 100), 10u);
}

TEST(OverlappedFile, FailuresAreLogged) {
    TempDrive drive;
    kxvfs::OverlappedFile archive(drive.write("a.zip", "0123456789"));
    ASSERT_TRUE(archive.open());
    {
        LogCapture log;
        char buffer[100];
        // Offset 20 is past the 10-byte file; the failure shows up in GetOverlappedResult with the
        // byte count and ERROR_HANDLE_EOF.
        EXPECT_EQ(archive.read_at(20, buffer, 100), 0u);
        EXPECT_THAT(log.text(), HasFileLayerMessage("[" + drive.path("a.zip") + "] GetOverlappedResult(100): " +
                                                    text_of(ERROR_HANDLE_EOF)));
    }
    kxvfs::OverlappedFile missing(drive.path("none.zip"));
    // A 300-character name fails with ERROR_FILENAME_EXCED_RANGE.
    kxvfs::OverlappedFile overlong(drive.path(std::string(300, 'z')));
    LogCapture log;
    EXPECT_FALSE(missing.open());
    EXPECT_FALSE(overlong.open());
    std::string text = log.text();
    EXPECT_THAT(text, HasFileLayerMessage("[" + drive.path("none.zip") + "] CreateFile(OVERLAPPED): " +
                                          text_of(ERROR_FILE_NOT_FOUND)));
    // Matched from "]" on, so the long path itself need not be rebuilt.
    EXPECT_THAT(text, HasFileLayerMessage("] CreateFile(OVERLAPPED): " + text_of(ERROR_FILENAME_EXCED_RANGE)));
}
