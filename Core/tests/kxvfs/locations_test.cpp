/*
 * Tests path normalisation, the location list and the path helpers of kxvfs/locations.h.
 * normalized() calls VFS_path_normalize on a '#'-filled buffer of chosen capacity and checks the
 * terminator, and all_locations() collects VFS_get_locations results through a plain callback. The
 * drive tests rely on the win32stub drive map. The path tests move the process's current folder to
 * a TempDrive and put it back to "/".
 */
#include <vector>

#include "kxvfs/locations.h"
#include "support.h"

using win32stub::testing::TempDrive;
using testing::ElementsAre;
using testing::Pair;

namespace {

// The '#' fill makes a missing terminator visible: the check expects a NUL right at the length the
// function reports.
std::string normalized(std::string_view path, std::uint64_t capacity = 256) {
    std::string storage(capacity, '#');
    VFS_PathBuffer out{storage.data(), capacity, 0};
    VFS_path_normalize(&out, path);
    EXPECT_EQ(out.data[out.length], '\0');
    return std::string(out.data, out.length);
}

std::vector<std::pair<std::string, std::string>> all_locations() {
    std::vector<std::pair<std::string, std::string>> out;
    VFS_get_locations(
        [](void* context, const VFS_LocationInfo* location) {
            static_cast<std::vector<std::pair<std::string, std::string>>*>(context)->emplace_back(location->name,
                                                                                                 location->path);
        },
        &out);
    return out;
}

}  // namespace

TEST(PathNormalize, FoldsSeparatorsDropsDotsKeepsDotDots) {
    struct Case {
        std::string_view in;
        const char* out;
    } cases[] = {
        {"\\a\\\\b\\", "/a/b/"}, {"a/./b", "a/b"},     {"./a", "a"},         {"a/../b", "a/../b"},
        {"", ""},                {"/", "/"},           {"\\\\", "/"},        {"a//b///", "a/b/"},
        {"./", ""},              {"C:\\x\\y", "C:/x/y"}, {"/./.", "/"},
    };
    // Backslashes become '/', runs of separators fold into one, "." segments are dropped, ".." is
    // kept as text, and a trailing separator survives.
    for (const Case& c : cases)
        EXPECT_EQ(normalized(c.in), c.out) << c.in;
    // The input is a string_view, so an embedded NUL is copied as an ordinary byte instead of
    // ending the path.
    EXPECT_EQ(normalized(std::string_view("a/bc\0d", 6)), std::string("a/bc\0d", 6)) << "a view, not a C string";
}

TEST(PathNormalize, CutsToTheCapacity) {
    // Capacity counts the terminator: 4 keeps "/ab", 1 keeps nothing, and the default 256 keeps
    // 255 of 300 bytes.
    EXPECT_EQ(normalized("/abc/def", 4), "/ab");
    EXPECT_EQ(normalized("abcdef", 1), "");
    std::string long_path(300, 'x');
    EXPECT_EQ(normalized(long_path), std::string(255, 'x'));
}

TEST(Locations, NamedLocationsComeFirstThenDrives) {
    DrivesRestored restored;
    win32stub::testing::map_drive('D', "/");
    win32stub::testing::set_drive_info('D', DRIVE_FIXED, u"Data");
    VFS_LocationInfo scripts{"scripts", "C:\\scripts"};
    VFS_LocationInfo again{"scripts", "C:\\other"};
    VFS_LocationInfo models{"models", "D:\\models"};
    // Adding a name that is already present returns 0 and keeps the first path.
    EXPECT_EQ(VFS_add_location(&scripts), 1);
    EXPECT_EQ(VFS_add_location(&again), 0);
    EXPECT_EQ(VFS_add_location(&models), 1);
    // Named locations come in the order they were added, then drives named "letter: label"; C has
    // an empty label, so its name is "C: ".
    EXPECT_THAT(all_locations(), ElementsAre(Pair("scripts", "C:\\scripts"), Pair("models", "D:\\models"),
                                             Pair("C: ", "C:\\"), Pair("D: Data", "D:\\")));

    EXPECT_EQ(VFS_del_location("Scripts"), 0) << "names are case-sensitive";
    EXPECT_EQ(VFS_del_location("scripts"), 1);
    EXPECT_EQ(VFS_del_location("scripts"), 0);
    EXPECT_THAT(all_locations(), ElementsAre(Pair("models", "D:\\models"), Pair("C: ", "C:\\"), Pair("D: Data", "D:\\")));
    // Named locations outlive the test, so the last one is removed here.
    EXPECT_EQ(VFS_del_location("models"), 1);  // named locations are process-wide; later tests start without them
}

TEST(Locations, DriveLabelsAreCutTo255Bytes) {
    DrivesRestored restored;
    win32stub::testing::map_drive('D', "/");
    // Each é is two UTF-8 bytes, so "D: " plus 258 of them makes 519 bytes, which are cut to 255.
    win32stub::testing::set_drive_info('D', DRIVE_FIXED, std::u16string(258, u'\u00e9'));
    auto locations = all_locations();
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_EQ(locations[1].first.size(), 255u);
    EXPECT_EQ(locations[1].first.substr(0, 3), "D: ");
}

TEST(Folders, AreTheCurrentFolderAndItsTemp) {
    EXPECT_STREQ(VFS_get_current_dir(), "./");
    EXPECT_STREQ(VFS_get_write_dir(), "./");
    EXPECT_STREQ(VFS_get_temp_dir(), "./Temp/");
}

TEST(PathGetReal, AbsoluteDriveFormCutToTheBuffer) {
    TempDrive drive;
    std::filesystem::current_path(drive.posix());
    char out[64];
    // VFS_path_getreal resolves ".." (VFS_path_normalize keeps it) and returns the TempDrive's
    // drive form. A 5-byte buffer keeps 4 characters and the NUL, empty input returns 0 with an
    // empty result, and capacity 0 returns 0 without writing.
    EXPECT_EQ(VFS_path_getreal(out, sizeof out, "scripts/../x.lua"), 1);
    EXPECT_STREQ(out, "T:\\x.lua");
    EXPECT_EQ(VFS_path_getreal(out, 5, "scripts/../x.lua"), 1);
    EXPECT_STREQ(out, "T:\\x");
    EXPECT_EQ(VFS_path_getreal(out, sizeof out, ""), 0);
    EXPECT_STREQ(out, "");
    out[0] = 'k';
    EXPECT_EQ(VFS_path_getreal(out, 0, "x"), 0);
    EXPECT_EQ(out[0], 'k');
    // The current folder is process-wide, so it is restored for later tests.
    std::filesystem::current_path("/");
}

TEST(PathIsInside, PrefixOfAbsolutePathsIgnoringCase) {
    TempDrive drive;
    std::filesystem::current_path(drive.posix());
    struct Case {
        const char* folder;
        const char* path;
        int inside;
    } cases[] = {
        {"./Temp/", "Temp/x.lua", 1},
        {"./Temp/", "Temp2/x.lua", 0},
        {"./Temp/", "TEMP/sub/x.lua", 1},
        {"./Temp/", "./Temp/", 1},
        {"./Temp/", "x.lua", 0},
        {"./", "Temp/x.lua", 1},
        {"T:\\\u00c9t\u00e9\\", "t:/\u00e9T\u00c9/x", 1},
        {"./Temp", "Temp2/x.lua", 1},
        {"./Temp/", "", 0},
    };
    // Matching is a case-insensitive prefix test on resolved paths, non-ASCII letters included. A
    // folder given without a trailing slash therefore contains "Temp2/x.lua", and an empty path is
    // never inside.
    for (const Case& c : cases)
        EXPECT_EQ(VFS_path_is_inside(c.folder, c.path), c.inside) << c.folder << " " << c.path;
    std::filesystem::current_path("/");
}
