// Saving a model end to end: through the installed writer and the file layer to a drive-form path.
#include <gtest/gtest.h>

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

}  // namespace
