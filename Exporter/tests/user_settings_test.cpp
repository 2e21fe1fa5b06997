/*
 * Checks the settings record and its file: what a default record writes, that every stored field
 * survives a write and a load, how files of older layout versions are read, which files load
 * refuses, when writing and saving fail, and the transform each model scale gives. A fresh
 * UserSettings carries the defaults, and load changes only the fields it reads; the version table
 * relies on this by comparing results with Outcome's defaults. File tests run on a temporary drive
 * S:, whose files readBack returns byte for byte, and TearDown resets the host and drops any
 * recorded message boxes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <osg/Vec3d>

#include "host/interface.h"
#include "host/scene.h"
#include "host/testing/reset.h"
#include "settings/user_settings.h"
#include "win32/message_box.h"
#include "win32/testing/files.h"
#include "win32/testing/message_box.h"

namespace {

// Seventeen lines: layout version 11 first, smoothing 2 third, empty viewer texts, the label 1:1
// tenth and export version 10 last.
constexpr const char* kDefaultsFile = "11\n1\n2\n0\n\n\n\n1\n1\n1:1\n0\n0\n1\n0\n1\n0\n10\n";

class UserSettingsFileTest : public ::testing::Test {
protected:
    void TearDown() override {
        hoststub::testing::reset_host();
        win32stub::testing::take_message_boxes();
    }

    std::string readBack(const std::string& relative) const {
        std::ifstream in(drive_.posix(relative), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    win32stub::testing::TempDrive drive_{'S'};
};

TEST_F(UserSettingsFileTest, DefaultsWriteTheSeventeenLines) {
    ASSERT_TRUE(UserSettings().write(drive_.path("torvane.cfg")));
    EXPECT_EQ(readBack("torvane.cfg"), kDefaultsFile);
}

TEST_F(UserSettingsFileTest, EveryStoredFieldRoundTrips) {
    UserSettings written;
    written.setSmoothNormals(3);
    written.setRunViewerAfterExport(true);
    // Longer than the 255 bytes a line once had, with text beyond ASCII.
    const std::u16string longPath = u"C:\\Программы\\" + std::u16string(600, u'v') + u"\\viewer.exe";
    written.setViewerPath(longPath);
    written.setViewerArgs(u"-open $FILE$ -x");
    written.setViewerWorkDir(u"C:\\work dir");
    written.setModelScale(9);
    written.setExportHiddenObjects(true);
    written.setErrorOnInvalidUserDefs(true);
    written.setShowExportStat(true);
    written.setShowNodeInfo(false);
    written.setExportVersion(11);
    ASSERT_TRUE(written.write(drive_.path("torvane.cfg")));

    UserSettings read;
    ASSERT_TRUE(read.load(drive_.path("torvane.cfg")));
    EXPECT_EQ(read.getSmoothNormals(), 3u);
    EXPECT_TRUE(read.getRunViewerAfterExport());
    EXPECT_EQ(read.getViewerPath(), longPath);
    EXPECT_EQ(read.getViewerArgs(), u"-open $FILE$ -x");
    EXPECT_EQ(read.getViewerWorkDir(), u"C:\\work dir");
    EXPECT_EQ(read.getModelScale(), 9);
    EXPECT_TRUE(read.getExportHiddenObjects());
    EXPECT_TRUE(read.getErrorOnInvalidUserDefs());
    EXPECT_TRUE(read.getShowExportStat());
    EXPECT_FALSE(read.getShowNodeInfo());
    EXPECT_EQ(read.getExportVersion(), 11);
    // The file starts with layout 11, a line holding 1, smoothing 3 and the viewer flag 1.
    EXPECT_EQ(readBack("torvane.cfg").substr(0, 8), "11\n1\n3\n1");
}

// What a file leaves in the fields that tell versions and refusals apart.
struct Outcome {
    // These are the values of a fresh UserSettings, which load leaves in place for every line it
    // does not read.
    std::uint32_t smooth = 2;
    bool runViewer = false;
    std::u16string viewerPath{};
    // Index 5 is the 1:1 label.
    std::int32_t scale = 5;
    bool hidden = false;
    bool errorOnInvalid = false;
    bool stat = false;
    bool nodeInfo = true;
    std::uint16_t version = 10;
};

struct FileCase {
    const char* name;
    const char* content;
    Outcome expected;
};

TEST_F(UserSettingsFileTest, EachVersionReadsItsOwnLines) {
    // The first line is the layout version and decides which lines follow. 2 reads no label and
    // keeps scale 5, and 3 reads a float, an integer and the label, so 1:100 gives index 10. 4
    // adds hidden objects and 6 drops the float. 10 still ignores the 11 on its last line, and
    // only 11 reads that line as the export version. A line that cannot be read stops the reading
    // with the earlier fields kept, and load still answers true.
    const FileCase cases[] = {
        {"v2 has no label: scale 5 whatever follows",
         "2\n1\n1\n1\nv\na\nw\n1\n1\n0.5\n3\n1:100\n1\n",
         {.smooth = 1, .runViewer = true, .viewerPath = u"v", .scale = 5}},
        {"v3 reads float, integer and label",
         "3\n1\n1\n1\nv\na\nw\n1\n1\n0.5\n3\n1:100\n1\n",
         {.smooth = 1, .runViewer = true, .viewerPath = u"v", .scale = 10}},
        {"v4 adds hidden objects",
         "4\n1\n0\n0\nv\na\nw\n1\n1\n0.5\n3\n10:1\n1\n1\n",
         {.smooth = 0, .viewerPath = u"v", .scale = 4, .hidden = true}},
        {"v5 reads float and integer before the label",
         "5\n1\n3\n0\n\n\n\n1\n1\n2.5\n-4\n1:20\n1\n1\n",
         {.smooth = 3, .scale = 7, .hidden = true, .errorOnInvalid = true}},
        {"v6 has no float",
         "6\n1\n3\n0\n\n\n\n1\n1\n-4\n1:20\n0\n1\n1\n1\n",
         {.smooth = 3, .scale = 7, .errorOnInvalid = true}},
        {"v9 still has the integer",
         "9\n1\n2\n0\n\n\n\n1\n1\n7\n1:1\n1\n1\n1\n1\n0\n0\n",
         {.smooth = 2, .scale = 5, .hidden = true, .errorOnInvalid = true, .stat = true, .nodeInfo = false}},
        {"v10 reads neither and keeps version 10",
         "10\n1\n2\n0\n\n\n\n1\n1\n50:1\n0\n0\n1\n1\n0\n0\n11\n",
         {.smooth = 2, .scale = 1, .stat = true, .nodeInfo = false}},
        {"v11 reads the format version",
         "11\n1\n2\n0\n\n\n\n1\n1\n50:1\n0\n0\n1\n1\n0\n0\n11\n",
         {.smooth = 2, .scale = 1, .stat = true, .nodeInfo = false, .version = 11}},
        {"ends after line 4", "11\n1\n1\n1\n", {.smooth = 1, .runViewer = true}},
        {"smoothing above 3 is 3", "11\n1\n7\n0\n", {.smooth = 3}},
        {"a bad number stops the reading", "11\n1\nx\n1\nv\n", {}},
        {"a Boolean that is not 0 or 1 stops the reading", "11\n1\n1\n2\nv\n", {.smooth = 1}},
        {"an unknown label gives 1:1", "11\n1\n0\n0\n\n\n\n1\n1\n3:1\n1\n", {.smooth = 0, .scale = 5, .hidden = true}},
        {"the label matches byte for byte",
         "11\n1\n0\n0\n\n\n\n1\n1\n1:10 \n1\n",
         {.smooth = 0, .scale = 5, .hidden = true}},
        {"rest of line 4 is skipped", "11\n1\n0\n1 junk\nv\n", {.smooth = 0, .runViewer = true, .viewerPath = u"v"}},
        {"Windows line ends",
         "11\r\n1\r\n1\r\n1\r\nv\r\na\r\nw\r\n1\r\n1\r\n1:50\r\n1\r\n",
         {.smooth = 1, .runViewer = true, .viewerPath = u"v", .scale = 9, .hidden = true}},
    };
    for (const FileCase& c : cases) {
        UserSettings read;
        // drive_.write returns the path of the file it wrote.
        ASSERT_TRUE(read.load(drive_.write("torvane.cfg", c.content))) << c.name;
        const Outcome& e = c.expected;
        EXPECT_EQ(read.getSmoothNormals(), e.smooth) << c.name;
        EXPECT_EQ(read.getRunViewerAfterExport(), e.runViewer) << c.name;
        EXPECT_EQ(read.getViewerPath(), e.viewerPath) << c.name;
        EXPECT_EQ(read.getModelScale(), e.scale) << c.name;
        EXPECT_EQ(read.getExportHiddenObjects(), e.hidden) << c.name;
        EXPECT_EQ(read.getErrorOnInvalidUserDefs(), e.errorOnInvalid) << c.name;
        EXPECT_EQ(read.getShowExportStat(), e.stat) << c.name;
        EXPECT_EQ(read.getShowNodeInfo(), e.nodeInfo) << c.name;
        EXPECT_EQ(read.getExportVersion(), e.version) << c.name;
    }
}

TEST_F(UserSettingsFileTest, MissingFileChangesNothing) {
    UserSettings settings;
    settings.setModelScale(2);
    // A missing file answers false and leaves the record as it was.
    EXPECT_FALSE(settings.load(drive_.path("absent.cfg")));
    EXPECT_EQ(settings.getModelScale(), 2);
}

TEST_F(UserSettingsFileTest, WhatIsNotABoundedRegularFileIsRefusedAndChangesNothing) {
    // A link to a device that never ends.
    std::filesystem::create_symlink("/dev/zero", drive_.posix("zero.cfg"));
    ASSERT_EQ(mkfifo(drive_.posix("pipe.cfg").c_str(), 0600), 0);
    // A valid file followed by over two megabytes of empty lines.
    const std::string overlong = drive_.write("overlong.cfg", kDefaultsFile + std::string(2 << 20, '\n'));
    // Writing a file inside folder.cfg makes folder.cfg a folder.
    drive_.write("folder.cfg/inside", "");
    for (const std::string& path :
         {drive_.path("zero.cfg"), drive_.path("pipe.cfg"), overlong, drive_.path("folder.cfg")}) {
        UserSettings settings;
        settings.setModelScale(2);
        EXPECT_FALSE(settings.load(path)) << path;
        EXPECT_EQ(settings.getModelScale(), 2) << path;
    }

    // Paths as long as the system allows still fit.
    UserSettings written;
    written.setViewerPath(u"C:\\" + std::u16string(32000, u'v'));
    ASSERT_TRUE(written.write(drive_.path("long.cfg")));
    UserSettings read;
    ASSERT_TRUE(read.load(drive_.path("long.cfg")));
    EXPECT_EQ(read.getViewerPath(), written.getViewerPath());
}

TEST_F(UserSettingsFileTest, FailedWritesAnswerFalse) {
    // The folder does not exist, so opening the file fails.
    EXPECT_FALSE(UserSettings().write(drive_.path("no such folder\\torvane.cfg")));
    // Opens, but no byte reaches the device.
    EXPECT_FALSE(UserSettings().write("C:\\dev\\full"));
}

TEST_F(UserSettingsFileTest, SaveWarnsWhenTheFileCannotBeWritten) {
    hoststub::set_dir(APP_PLUGCFG_DIR, u"S:\\missing");
    EXPECT_FALSE(UserSettings().save());
    const auto boxes = win32stub::testing::take_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].caption, u"UVK Plugin Warning");
    EXPECT_EQ(boxes[0].type, MB_ICONWARNING);
    // The text ends with the folder and the file name joined by a slash.
    EXPECT_EQ(boxes[0].text,
              u"UVK Warning: User settings file was not saved.\nThe configuration directory could not be created or "
              u"accessed.\nS:\\missing/torvane.cfg");

    // The root of the drive exists, so saving writes torvane.cfg there and shows no box.
    hoststub::set_dir(APP_PLUGCFG_DIR, u"S:\\");
    EXPECT_TRUE(UserSettings().save());
    EXPECT_TRUE(win32stub::testing::take_message_boxes().empty());
    EXPECT_EQ(readBack("torvane.cfg"), kDefaultsFile);
}

TEST(UserSettingsTest, BaseTransformTurnsZUpIntoScaledYUp) {
    const std::pair<std::int32_t, double> scales[] = {{5, 1.0},
                                                      {0, 0.01},
                                                      {10, 100.0},
                                                      {4, 0.1},
                                                      // Indices outside the table take its nearest end.
                                                      {-3, 0.01},
                                                      {42, 100.0}};
    for (const auto& [index, factor] : scales) {
        UserSettings settings;
        settings.setModelScale(index);
        // Multiplying the row vector by the matrix keeps x, takes y from z and z from minus y, all
        // scaled by the factor: (1, 2, 3) at index 0 gives (0.01, 0.03, -0.02).
        const osg::Vec3d moved = osg::Vec3d(1, 2, 3) * settings.getBaseTransform();
        // The tolerance grows with the factor, so large and small scales are held to the same
        // relative precision.
        EXPECT_NEAR(moved.x(), factor * 1, 1e-9 * factor) << index;
        EXPECT_NEAR(moved.y(), factor * 3, 1e-9 * factor) << index;
        EXPECT_NEAR(moved.z(), factor * -2, 1e-9 * factor) << index;
    }
}

TEST_F(UserSettingsFileTest, AnIndexOutsideTheTableIsWrittenAsItsNearestLabel) {
    UserSettings settings;
    settings.setModelScale(99);
    ASSERT_TRUE(settings.write(drive_.path("torvane.cfg")));
    // The default file's first nine lines take 15 bytes, so bytes 15 to 21 are the newline that
    // ends line nine, the label and its newline: index 99 is written as 1:100.
    EXPECT_EQ(readBack("torvane.cfg").substr(15, 7), "\n1:100\n");
}

}  // namespace
