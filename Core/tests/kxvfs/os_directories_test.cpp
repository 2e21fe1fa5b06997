/*
 * Tests the directory, path, drive, shell-open and shell-delete helpers of kxvfs on a TempDrive
 * mounted as T:. collect appends each callback entry of os_list_directory, with its folder, name
 * and FileStat, to the vector passed as context. Later checks then read that vector in order.
 * Tests that change the current folder, drive mappings, shell hooks or COM state set them back at
 * their end, because the whole process shares that state.
 */
#include <functional>
#include <map>
#include <vector>

#include "support.h"
#include "win32/drives.h"
#include "win32/files.h"
#include "win32/testing/shell.h"

using win32stub::testing::TempDrive;
using testing::ElementsAre;
using testing::Pair;

namespace {

// One callback call of os_list_directory, copied out of the views it was given.
struct Listed {
    std::string directory;
    std::string name;
    kxvfs::FileStat stat;
};

// context must point to a std::vector<Listed>, and the views are copied into owned strings so the
// stored entries don't depend on the views' storage.
void collect(void* context, std::string_view directory, std::string_view name, const kxvfs::FileStat& stat) {
    static_cast<std::vector<Listed>*>(context)->push_back({std::string(directory), std::string(name), stat});
}

}  // namespace

TEST(OsListDirectory, ReportsVisibleEntriesWithTheirRecords) {
    TempDrive drive;
    drive.write("w/b.txt", "12345");
    drive.write("w/A.txt", "");
    drive.write("w/sub/x", "");
    drive.write("w/.metadata.json", "{}");
    drive.write("w/hidden.txt", "");
    drive.write("w/system.txt", "");
    // The stand-in keeps these attributes by inode, which a later test's file may reuse: give them back.
    struct AttributesRestored {
        // Runs at scope exit, even when an assertion ends the test early.
        ~AttributesRestored() {
            SetFileAttributesW(u"T:\\w\\hidden.txt", FILE_ATTRIBUTE_NORMAL);
            SetFileAttributesW(u"T:\\w\\system.txt", FILE_ATTRIBUTE_NORMAL);
        }
    } restored;
    SetFileAttributesW(u"T:\\w\\hidden.txt", FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesW(u"T:\\w\\system.txt", FILE_ATTRIBUTE_SYSTEM);

    std::vector<Listed> listed;
    // Of the six entries written, .metadata.json, the hidden file and the system file are left
    // out, so three are reported and the return value counts them.
    EXPECT_EQ(kxvfs::os_list_directory(drive.path("w"), collect, &listed), 3);
    ASSERT_EQ(listed.size(), 3u);
    // Entries arrive as A.txt, b.txt, sub, and the folder is reported with FILE_TYPE_DIRECTORY and
    // the listed folder's path.
    EXPECT_EQ(listed[0].name, "A.txt");
    EXPECT_EQ(listed[1].name, "b.txt");
    EXPECT_EQ(listed[1].stat.size, 5u);
    EXPECT_EQ(listed[1].stat.type, kxvfs::FILE_TYPE_FILE);
    EXPECT_EQ(listed[2].name, "sub");
    EXPECT_EQ(listed[2].stat.type, kxvfs::FILE_TYPE_DIRECTORY);
    EXPECT_EQ(listed[2].directory, drive.path("w"));
    EXPECT_GT(listed[1].stat.mtime, 0);

    listed.clear();
    // A missing folder returns -1 and makes no callback.
    EXPECT_EQ(kxvfs::os_list_directory(drive.path("none"), collect, &listed), -1);
    EXPECT_TRUE(listed.empty());
}

TEST(OsListDirectory, EmptyPathListsTheCurrentFolder) {
    TempDrive drive;
    drive.write("here.txt", "");
    // The empty path is resolved against the process's current folder, which is set to the drive's
    // root here and set back to / at the end.
    std::filesystem::current_path(drive.posix());
    std::vector<Listed> listed;
    EXPECT_EQ(kxvfs::os_list_directory("", collect, &listed), 1);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "here.txt");
    std::filesystem::current_path("/");
}

TEST(OsWalkDirectory, HandsOutCStringsAndTypes) {
    TempDrive drive;
    drive.write("w/f", "");
    drive.write("w/d/g", "");
    std::vector<std::string> seen;
    // Unlike collect, this callback gets C strings and a numeric type: 2 for the folder d and 1
    // for the file f, as the expected strings show.
    auto walk = [](void* context, const char* directory, const char* name, std::uint32_t type) {
        static_cast<std::vector<std::string>*>(context)->push_back(std::string(directory) + "|" + name + "|" +
                                                                   std::to_string(type));
    };
    EXPECT_TRUE(kxvfs::os_walk_directory(drive.path("w"), walk, &seen));
    EXPECT_THAT(seen, ElementsAre("T:\\w|d|2", "T:\\w|f|1"));
    // A missing folder makes the walk return false.
    EXPECT_FALSE(kxvfs::os_walk_directory(drive.path("none"), walk, &seen));
}

TEST(OsFullPath, GivesTheDriveFormOnce) {
    TempDrive drive;
    std::filesystem::current_path(drive.posix());
    std::vector<std::u16string> got;
    // The . and .. parts are resolved and slashes become backslashes, giving T:\a\c.txt in exactly
    // one callback call.
    EXPECT_TRUE(kxvfs::os_full_path("a/./b/../c.txt", [&](std::u16string_view full) { got.emplace_back(full); }));
    EXPECT_THAT(got, ElementsAre(u"T:\\a\\c.txt"));
    // An empty path fails without calling the callback, so got keeps its single entry.
    EXPECT_FALSE(kxvfs::os_full_path("", [&](std::u16string_view full) { got.emplace_back(full); }));
    EXPECT_EQ(got.size(), 1u);
    std::filesystem::current_path("/");
}

TEST(OsLogicalDrives, ListsLettersWithLabelsOfFixedDrives) {
    DrivesRestored restored;
    win32stub::testing::map_drive('D', "/");
    // Only the fixed drive D shows its label, and the CD-ROM drive E gets its letter with an empty
    // label. C is present without any mapping here and comes first.
    win32stub::testing::set_drive_info('D', DRIVE_FIXED, u"Data");
    win32stub::testing::map_drive('E', "/");
    win32stub::testing::set_drive_info('E', DRIVE_CDROM, u"Disc");
    std::vector<std::pair<std::u16string, std::u16string>> drives;
    kxvfs::os_logical_drives([&](std::u16string_view display, std::u16string_view root) {
        drives.emplace_back(display, root);
    });
    EXPECT_THAT(drives, ElementsAre(Pair(u"C: ", u"C:\\"), Pair(u"D: Data", u"D:\\"), Pair(u"E: ", u"E:\\")));
    // An empty std::function is called without a check, so std::bad_function_call comes out of
    // os_logical_drives.
    EXPECT_THROW(kxvfs::os_logical_drives({}), std::bad_function_call);
}

TEST(OsOpenUri, AsksTheShellToOpenAndPassesItsErrors) {
    struct ShellRestored {
        // Recorded calls are cleared on entry and on exit, and the hook result is set back on
        // exit, so other tests start clean.
        ShellRestored() { win32stub::testing::clear_shell_execute_calls(); }
        ~ShellRestored() {
            win32stub::testing::clear_shell_execute_calls();
            win32stub::testing::set_shell_execute_result(42);
        }
    } restored;
    // With the hook's default result the call reports 0, and the shell gets the "open" verb, no
    // parameters and SW_SHOW.
    EXPECT_EQ(kxvfs::os_open_uri("C:\\help\\uvk_plugin_ref.html"), 0);
    auto calls = win32stub::testing::shell_execute_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, u"open");
    EXPECT_EQ(calls[0].file, u"C:\\help\\uvk_plugin_ref.html");
    EXPECT_EQ(calls[0].parameters, u"");
    EXPECT_EQ(calls[0].show, SW_SHOW);
    win32stub::testing::set_shell_execute_result(2);
    // A failing hook result, here 2, is returned unchanged.
    EXPECT_EQ(kxvfs::os_open_uri("missing.exe"), 2);
}

TEST(OsRemoveThroughShell, NeedsComAndMovesToTheTrash) {
    TempDrive drive;
    TempDrive home('H');
    // Deleted files go into Trash/files under the home set here, which lives on a second
    // TempDrive, H.
    win32stub::testing::set_trash_data_home(home.posix());
    std::string path = drive.write("old.uvk", "model");
    {
        LogCapture log;
        // Before CoInitializeEx the shell delete can't create its IFileOperation, so it fails and
        // logs the COM error text.
        EXPECT_FALSE(kxvfs::os_remove(path, true));
        EXPECT_THAT(log.text(), HasFileLayerMessage("Failed to create IFileOperation: " +
                                                    text_of(static_cast<DWORD>(CO_E_NOTINITIALIZED))));
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // With COM up, the file leaves its folder and its content turns up in the trash.
    EXPECT_TRUE(kxvfs::os_remove(path, true));
    EXPECT_FALSE(std::filesystem::exists(drive.posix("old.uvk")));
    EXPECT_EQ(posix_content(home.posix("Trash/files/old.uvk")), "model");

    LogCapture log;
    // A missing path fails with ERROR_FILE_NOT_FOUND text in the log.
    EXPECT_FALSE(kxvfs::os_remove(drive.path("none"), true));
    EXPECT_THAT(log.text(), HasFileLayerMessage("Failed to delete " + drive.path("none") + ": " +
                                                text_of(ERROR_FILE_NOT_FOUND)));
    // Balances CoInitializeEx so later tests see COM uninitialized again.
    CoUninitialize();
}
