#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "file_test_support.h"
#include "win32/testing/files.h"

using win32stub::testing::TempDrive;

namespace {

std::string full_path(const std::string& path) {
    WCHAR buffer[MAX_PATH];
    DWORD n = GetFullPathNameW(wide(path).c_str(), MAX_PATH, buffer, nullptr);
    return n == 0 || n >= MAX_PATH ? "<error " + std::to_string(GetLastError()) + ">" : narrow(buffer);
}

// Tests move into folders of their own; the process's folder is put back after each.
class FullPathName : public ::testing::Test {
protected:
    void SetUp() override { saved_ = std::filesystem::current_path(); }
    void TearDown() override { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

class Drives : public ::testing::Test {
protected:
    void TearDown() override { win32stub::testing::reset_drives(); }
};

}  // namespace

TEST_F(FullPathName, ResolvesDotsSeparatorsAndDrivesTextually) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\a\\b\\..\\c", "C:\\a\\c"},
        {"c:/a//./b/", "C:\\a\\b\\"},
        {"C:\\..\\..\\x", "C:\\x"},
        {"D:\\", "D:\\"},
        {"C:", "C:\\tmp"},
        {"x", "C:\\tmp\\x"},
        {"..\\y", "C:\\y"},
        {"\\z\\w", "C:\\z\\w"},
        {"\\\\?\\C:\\long", "C:\\long"},
        {"", "<error 123>"},
        {"\\\\server\\share", "<error 161>"},
    };
    ASSERT_EQ(chdir("/tmp"), 0);
    for (const Case& c : cases)
        EXPECT_EQ(full_path(c.in), c.out) << c.in;
}

TEST_F(FullPathName, ReportsTheSizeNeededAndTheFilePart) {
    WCHAR small[4] = {u'k', u'e', u'e', u'p'};
    EXPECT_EQ(GetFullPathNameW(u"C:\\abc\\def", 4, small, nullptr), 11u);
    EXPECT_EQ(small[0], u'k');

    WCHAR buffer[MAX_PATH];
    LPWSTR part = nullptr;
    EXPECT_EQ(GetFullPathNameW(u"C:\\abc\\def", MAX_PATH, buffer, &part), 10u);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(narrow(part), "def");
}

TEST_F(FullPathName, CurrentFolderInsideAMappedDriveTakesThatLetter) {
    TempDrive drive('T');
    ASSERT_EQ(mkdir(drive.posix("sub").c_str(), 0777), 0);
    ASSERT_EQ(chdir(drive.posix("sub").c_str()), 0);
    EXPECT_EQ(full_path("file.txt"), "T:\\sub\\file.txt");
    EXPECT_EQ(full_path("\\root.txt"), "T:\\root.txt");
}

TEST(DriveMapping, ExistingComponentsAreFoundIgnoringCaseAndNewNamesKeepTheirCase) {
    TempDrive drive('T');
    drive.write("Models/Tank.UVK", "tank");

    HANDLE file = open_file("t:\\MODELS\\tank.uvk", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char text[8] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, text, sizeof text, &read, nullptr));
    EXPECT_EQ(std::string(text, read), "tank");
    CloseHandle(file);

    file = open_file("T:/models/NewFile.txt", GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(std::filesystem::exists(drive.posix("Models/NewFile.txt")));
}

TEST(DriveMapping, UnknownDrivesAndOverlongPathsAreRefused) {
    TempDrive drive('T');
    EXPECT_EQ(open_file("Q:\\x", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    std::string folder(200, 'a');
    std::filesystem::create_directory(drive.posix(folder));
    std::string longest = "T:\\" + folder + "\\" + std::string(55, 'b');  // 259 units: fits with its NUL
    std::string too_long = longest + "b";
    HANDLE file = open_file(longest, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_EQ(open_file(too_long, GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(Drives, TableListsLettersKindsAndLabels) {
    EXPECT_EQ(GetLogicalDrives(), 1u << 2);
    TempDrive d('D');
    win32stub::testing::set_drive_info('D', DRIVE_FIXED, u"Data");
    win32stub::testing::map_drive('E', "/");
    win32stub::testing::set_drive_info('E', DRIVE_CDROM, u"");
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 4));
    EXPECT_EQ(GetDriveTypeW(u"D:\\"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeW(u"E:\\"), DRIVE_CDROM);
    EXPECT_EQ(GetDriveTypeW(u"Q:\\"), DRIVE_NO_ROOT_DIR);

    WCHAR label[261];
    ASSERT_TRUE(GetVolumeInformationW(u"D:\\", label, 261, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(narrow(label), "Data");
    WCHAR tiny[2];
    EXPECT_FALSE(GetVolumeInformationW(u"D:\\", tiny, 2, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(GetVolumeInformationW(u"Q:\\", label, 261, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    win32stub::testing::reset_drives();
    EXPECT_EQ(GetLogicalDrives(), 1u << 2);
}
