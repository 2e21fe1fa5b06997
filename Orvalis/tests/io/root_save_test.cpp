// Saving a model end to end: through the installed writer and the file layer to a drive-form path.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "win32/testing/files.h"
#include "writer_fixture.h"

namespace {

using win32stub::testing::TempDrive;

std::string saveError(const model::RootNode& root, const std::string& path, std::uint16_t version) {
    try {
        root.save(path.c_str(), version);
    } catch (const kx::ExtException& e) {
        return e.what();
    }
    return "";
}

std::vector<std::string> folderEntries(const std::string& posixFolder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(posixFolder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Saves in a child process whose files may not grow beyond `fileSizeLimit` bytes, as on a full disk; true when the
// save failed there with `expectedError`.
bool saveFailsUnderFileSizeLimit(const model::RootNode& root, const std::string& path, rlim_t fileSizeLimit,
                                 const std::string& expectedError) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(2);
        _exit(saveError(root, path, 10) == expectedError ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(RootSave, WritesTheWholeFileToADrivePath) {
    TempDrive drive;
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    m.root->save(drive.path("Tank.uvk").c_str(), 10);

    const std::vector<std::uint8_t> bytes = uvk_test::loadBytes(drive.posix("Tank.uvk"));
    EXPECT_EQ(bytes, test::writeModel(*m.root));
    EXPECT_EQ(uvk_test::readFile(bytes).group("RENDER_NODES")->nodes[0].name, "hull");

    // Saving again replaces the file rather than appending to it.
    m.root->renderNodes.clear();
    m.root->save(drive.path("Tank.uvk").c_str(), 10);
    EXPECT_FALSE(uvk_test::readFile(uvk_test::loadBytes(drive.posix("Tank.uvk"))).group("RENDER_NODES"));
}

TEST(RootSave, FailuresLeaveNoFile) {
    TempDrive drive;
    test::ModelFixture m;
    EXPECT_EQ(saveError(*m.root, drive.path("a.uvk"), 11), "Unsupported version 11");
    EXPECT_FALSE(std::filesystem::exists(drive.posix("a.uvk")));

    const std::string unwritable = drive.path("missing\\a.uvk");
    EXPECT_EQ(saveError(*m.root, unwritable, 10), "Can't write to file " + unwritable);
    EXPECT_FALSE(std::filesystem::exists(drive.posix("missing")));

    auto connector = test::make<model::Connector>();  // no control node: the writer fails
    m.root->connectors.push_back(connector);
    EXPECT_THROW(m.root->save(drive.path("a.uvk").c_str(), 10), std::out_of_range);
    EXPECT_FALSE(std::filesystem::exists(drive.posix("a.uvk")));
}

TEST(RootSave, AWriteThatFailsPartWayKeepsTheEarlierFileAndLeavesNoOther) {
    TempDrive drive;
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    const std::string path = drive.path("Tank.uvk");
    m.root->save(path.c_str(), 10);
    const std::vector<std::uint8_t> earlier = uvk_test::loadBytes(drive.posix("Tank.uvk"));

    for (int i = 0; i < 200; ++i)
        m.addRenderNode((std::string(500, 'n') + std::to_string(i)).c_str(), test::makeMaterial());
    const std::size_t newSize = test::writeModel(*m.root).size();
    ASSERT_GT(newSize, 4 * earlier.size());
    EXPECT_TRUE(saveFailsUnderFileSizeLimit(*m.root, path, newSize / 2, "Can't write to file " + path));

    EXPECT_EQ(uvk_test::loadBytes(drive.posix("Tank.uvk")), earlier);
    EXPECT_EQ(folderEntries(drive.posix("")), std::vector<std::string>{"Tank.uvk"});

    // Without the limit the same save replaces the file whole.
    m.root->save(path.c_str(), 10);
    EXPECT_EQ(uvk_test::loadBytes(drive.posix("Tank.uvk")), test::writeModel(*m.root));
    EXPECT_EQ(folderEntries(drive.posix("")), std::vector<std::string>{"Tank.uvk"});
}

TEST(RootSave, AnUnreplaceableTargetStaysAsItWasAndLeavesNoOtherFile) {
    TempDrive drive;
    test::ModelFixture m;
    drive.write("Folder.uvk/inside", "x");
    const std::string path = drive.path("Folder.uvk");
    EXPECT_EQ(saveError(*m.root, path, 10), "Can't write to file " + path);
    EXPECT_EQ(folderEntries(drive.posix("")), std::vector<std::string>{"Folder.uvk"});
}

}  // namespace
