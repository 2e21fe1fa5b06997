/*
 * Tests the single-file operations of kxvfs on a TempDrive: error text, FILETIME conversion, stat,
 * raw open, delete, move, mkdir, rmdir and lock files, plus the refusal of overlong paths.
 * Failures are checked both by return value and by what LogCapture collects. HasFileLayerMessage
 * matches one logged failure together with its system error text. Counting "KXCORESTATIC" in the
 * log tells how many failures were logged, which separates the cases that fail silently from the
 * logged ones.
 */
#include <cstdlib>

#include "kx/buffer.h"
#include "kxvfs/file.h"
#include "kxvfs/mapped_file_buffer.h"
#include "support.h"
#include "win32/files.h"
#include "win32/sync.h"

using win32stub::testing::TempDrive;
using testing::HasSubstr;
using testing::Not;

TEST(OsErrorText, SystemTextOrPlaceholder) {
    // text_of returns the system's message with its trailing CRLF, and "? Error" for a code that
    // has no message.
    EXPECT_EQ(text_of(ERROR_ACCESS_DENIED), "Access is denied.\r\n");
    EXPECT_EQ(text_of(0xDEADBEEF), "? Error");
}

TEST(FiletimeToTime, LocalCalendarRoundTripGivesTheUnixTime) {
    // TZ names a zone with summer time, so the conversion must go through local calendar time and
    // back without shifting by the zone's offset.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    for (long long unix_seconds : {0LL, 951782400LL, 1593561600LL}) {
        // FILETIME counts 100 ns ticks from 1601, which is 11644473600 seconds before the Unix
        // epoch, so Unix 0 becomes 116444736000000000 ticks.
        unsigned long long ticks = static_cast<unsigned long long>(unix_seconds + 11644473600LL) * 10000000ULL;
        // The low 32 bits go in the first field and the high 32 bits in the second.
        FILETIME t{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        EXPECT_EQ(kxvfs::filetime_to_time(t), unix_seconds);
    }
    // A FILETIME with every bit set maps to 0.
    FILETIME invalid{0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(kxvfs::filetime_to_time(invalid), 0);
}

TEST(OsStat, FilesFoldersAndMissingPaths) {
    TempDrive drive;
    std::string file = drive.write("dir/f.bin", "12345");
    kxvfs::FileStat st;
    ASSERT_TRUE(kxvfs::os_stat(file, st));
    EXPECT_EQ(st.type, kxvfs::FILE_TYPE_FILE);
    EXPECT_EQ(st.size, 5u);
    // The modification time must be within five seconds of now, since the file was just written.
    EXPECT_LE(std::abs(st.mtime - static_cast<std::int64_t>(std::time(nullptr))), 5);

    // The folder was written as dir and looked up as DIR, so the lookup ignores case, and folders
    // report size 0.
    ASSERT_TRUE(kxvfs::os_stat(drive.path("DIR"), st));
    EXPECT_EQ(st.type, kxvfs::FILE_TYPE_DIRECTORY);
    EXPECT_EQ(st.size, 0u);

    // A failed stat must leave the struct as it was, and size 7 and type 9 are checked.
    kxvfs::FileStat untouched{7, 8, 9};
    EXPECT_FALSE(kxvfs::os_stat(drive.path("none"), untouched));
    EXPECT_EQ(untouched.size, 7u);
    EXPECT_EQ(untouched.type, 9u);
}

TEST(OsOpen, RawFileIsNamedByItsPathAndMissingGivesNull) {
    TempDrive drive;
    std::string path = drive.write("f.txt", "abc");
    kxvfs::IFile* file = kxvfs::open_file_raw(path);
    ASSERT_NE(file, nullptr);
    // name() returns the path exactly as it was passed to open_file_raw.
    EXPECT_EQ(std::string(file->name()), path);
    char text[4] = {};
    // Asking for 4 bytes of a 3-byte file returns 3, and the zero-filled array keeps the text
    // terminated.
    EXPECT_EQ(file->read(text, 4), 3u);
    EXPECT_STREQ(text, "abc");
    file->release();

    LogCapture log;
    EXPECT_EQ(kxvfs::open_file_raw(drive.path("none")), nullptr);
    // A missing file gives null without writing a file-layer message.
    EXPECT_THAT(log.text(), Not(HasSubstr("KXCORESTATIC")));
}

TEST(OsDelete, MissingIsQuietOtherFailuresAreLogged) {
    TempDrive drive;
    std::string ro = drive.write("ro.txt", "x");
    std::string plain = drive.write("plain.txt", "x");
    // The path is widened unit by unit, which holds for this ASCII path.
    SetFileAttributesW(std::u16string(ro.begin(), ro.end()).c_str(), FILE_ATTRIBUTE_READONLY);

    LogCapture log;
    // The missing file fails silently, the read-only file fails with a log entry and os_remove
    // without the shell deletes directly, so exactly one message is logged.
    EXPECT_FALSE(kxvfs::os_delete_file(drive.path("none.txt")));
    EXPECT_FALSE(kxvfs::os_delete_file(ro));
    EXPECT_TRUE(kxvfs::os_delete_file(plain));
    EXPECT_TRUE(kxvfs::os_remove(drive.write("other.txt", "x"), false));
    std::string text = log.text();
    EXPECT_EQ(count_of(text, "KXCORESTATIC"), 1u) << text;
    EXPECT_THAT(text, HasFileLayerMessage("Failed to delete " + ro + ": Access is denied.\r\n"));
    EXPECT_TRUE(std::filesystem::exists(drive.posix("ro.txt")));
    EXPECT_FALSE(std::filesystem::exists(drive.posix("plain.txt")));
    EXPECT_FALSE(std::filesystem::exists(drive.posix("other.txt")));
}

// A path of more than 260 units must not act on the file its first 260 units name.
TEST(OsPaths, OverlongPathsAreRefusedNotCut) {
    TempDrive drive;
    std::string folder(200, 'd');
    std::string cut_name(260 - 4 - folder.size(), 'f');  // "T:\" + folder + "\" + name = 260 units
    std::string cut = drive.write(folder + "\\" + cut_name, "keep");
    // The path is 260 units: 3 for "T:\", 200 for the folder, 1 for the separator and 56 for the
    // name.
    ASSERT_EQ(cut.size(), 260u);
    // One more unit makes the path overlong, and each call below must fail rather than act on the
    // 260-unit file.
    std::string overlong = cut + "x";
    std::string too_long = text_of(ERROR_FILENAME_EXCED_RANGE);

    LogCapture log;
    kxvfs::FileStat st;
    EXPECT_FALSE(kxvfs::os_stat(overlong, st));
    EXPECT_FALSE(kxvfs::os_delete_file(overlong));
    EXPECT_FALSE(kxvfs::os_move(overlong, drive.path("moved")));
    EXPECT_FALSE(kxvfs::os_mkdir(overlong));
    EXPECT_EQ(kxvfs::open_file_raw(overlong), nullptr);
    bool existed = true;
    EXPECT_EQ(kxvfs::os_map_or_read(overlong, existed, false), nullptr);
    std::string text = log.text();
    // Delete, move and mkdir each log the range error text together with the full overlong path.
    EXPECT_THAT(text, HasFileLayerMessage("Failed to delete " + overlong + ": " + too_long));
    EXPECT_THAT(text, HasFileLayerMessage("Failed to move " + overlong + " to " + drive.path("moved") + ": " + too_long));
    EXPECT_THAT(text, HasFileLayerMessage("Failed to mkdir " + overlong + ": " + too_long));
    // The 260-unit file keeps its content and no moved file appears, so nothing acted on the cut
    // path.
    EXPECT_EQ(posix_content(drive.posix(folder + "/" + cut_name)), "keep");
    EXPECT_FALSE(std::filesystem::exists(drive.posix("moved")));
}

TEST(OsMove, ReplacesTheTargetAndLogsFailures) {
    TempDrive drive;
    std::string a = drive.write("a.txt", "A");
    std::string b = drive.write("b.txt", "B");
    // Moving onto an existing file replaces its content.
    EXPECT_TRUE(kxvfs::os_move(a, b));
    EXPECT_EQ(posix_content(drive.posix("b.txt")), "A");

    LogCapture log;
    // a is gone after the first move, so moving it again fails and logs ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(kxvfs::os_move(a, b));
    EXPECT_THAT(log.text(), HasFileLayerMessage("Failed to move " + a + " to " + b + ": " +
                                                text_of(ERROR_FILE_NOT_FOUND)));
}

TEST(OsMkdir, ExistingFolderIsSuccessExistingFileIsNot) {
    TempDrive drive;
    std::string file = drive.write("file", "x");
    LogCapture log;
    EXPECT_TRUE(kxvfs::os_mkdir(drive.path("new")));
    // A folder that already exists, even under a name in different case, counts as created and
    // logs nothing.
    EXPECT_TRUE(kxvfs::os_mkdir(drive.path("NEW")));
    // An existing file and a missing parent both fail and are logged, which gives the two messages
    // counted below.
    EXPECT_FALSE(kxvfs::os_mkdir(file));
    EXPECT_FALSE(kxvfs::os_mkdir(drive.path("no\\parent")));
    std::string text = log.text();
    EXPECT_EQ(count_of(text, "KXCORESTATIC"), 2u) << text;
    EXPECT_THAT(text, HasFileLayerMessage("Failed to mkdir " + file + ": " + text_of(ERROR_ALREADY_EXISTS)));
    EXPECT_THAT(text, HasFileLayerMessage("Failed to mkdir " + drive.path("no\\parent") + ": " +
                                          text_of(ERROR_PATH_NOT_FOUND)));
    EXPECT_TRUE(std::filesystem::is_directory(drive.posix("new")));
}

TEST(OsRmdir, NotEmptyIsQuietOnlyWhenAsked) {
    TempDrive drive;
    drive.write("full/f", "x");
    std::filesystem::create_directory(drive.posix("empty"));
    LogCapture log;
    // With the flag true a non-empty folder fails without a log entry, and with false it is
    // logged. A missing folder is logged even with the flag true.
    EXPECT_FALSE(kxvfs::os_rmdir(drive.path("full"), true));
    EXPECT_FALSE(kxvfs::os_rmdir(drive.path("full"), false));
    EXPECT_FALSE(kxvfs::os_rmdir(drive.path("none"), true));
    EXPECT_TRUE(kxvfs::os_rmdir(drive.path("empty"), false));
    std::string text = log.text();
    EXPECT_EQ(count_of(text, "KXCORESTATIC"), 2u) << text;
    EXPECT_THAT(text, HasFileLayerMessage("Failed to rmdir " + drive.path("full") + ": " +
                                          text_of(ERROR_DIR_NOT_EMPTY)));
    EXPECT_THAT(text, HasFileLayerMessage("Failed to rmdir " + drive.path("none") + ": " +
                                          text_of(ERROR_FILE_NOT_FOUND)));
    EXPECT_FALSE(std::filesystem::exists(drive.posix("empty")));
}

TEST(OsLockFile, SecondLockFailsWithSharingViolationLeftoverIsReplaced) {
    TempDrive drive;
    std::string path = drive.path("app.lock");
    HANDLE first = nullptr, second = nullptr;
    // The first lock returns 0 and an open handle.
    EXPECT_EQ(kxvfs::os_create_lock_file(path.c_str(), first), 0u);
    EXPECT_NE(first, INVALID_HANDLE_VALUE);
    // While the first handle is open, a second lock fails with ERROR_SHARING_VIOLATION and hands
    // back INVALID_HANDLE_VALUE.
    EXPECT_EQ(kxvfs::os_create_lock_file(path.c_str(), second), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    CloseHandle(first);
    // Closing the only handle removes the lock file.
    EXPECT_FALSE(std::filesystem::exists(drive.posix("app.lock")));

    drive.write("app.lock", "stale");
    HANDLE third = nullptr;
    // A leftover file is taken over: the call reports ERROR_ALREADY_EXISTS and still returns an
    // open handle.
    EXPECT_EQ(kxvfs::os_create_lock_file(path.c_str(), third), ERROR_ALREADY_EXISTS);
    EXPECT_NE(third, INVALID_HANDLE_VALUE);
    CloseHandle(third);

    HANDLE untouched = nullptr;
    std::string overlong = drive.path(std::string(300, 'x'));
    // An overlong path returns 0xFFFFFFFF and leaves the handle argument as it was.
    EXPECT_EQ(kxvfs::os_create_lock_file(overlong.c_str(), untouched), 0xFFFFFFFFu);
    EXPECT_EQ(untouched, nullptr);
}
