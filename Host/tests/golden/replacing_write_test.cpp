// Example scenes through `uvkhost export` where the model file's replacing write meets other writers and
// limits: exports at once to one output, an output it may not replace, a file-size limit, a device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../test_folder.h"
#include "child_program.h"
#include "golden_plugins.h"

namespace {

using ::testing::HasSubstr;

const std::string workshopMd5 = "caf6aa385169a84b4144a82394d54971";

std::vector<std::string> exportArgs(const std::string& output, const std::string& scene = "workshop") {
    return {"--config", golden::configFolder, "--scene", golden::scenePath(scene), "export", output};
}

std::vector<std::string> entries(const TestFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path("")))
        names.push_back(entry.path().filename().string());
    return names;
}

// Each takes the output it found or another's whole file; none is looked at while it is half there.
TEST(ReplacingWrite, TenExportsAtOnceToOneNewOutputAllSucceedAndLeaveOneWholeFile) {
    TestFolder outputs, logs;
    const std::string output = outputs.path("Workshop.uvk");
    const std::vector<golden::ProgramRun> runs = golden::runUvkhostTogether(10, exportArgs(output), logs.path(""));
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].status, 0) << "export " << i << ":\n" << runs[i].err;
    EXPECT_EQ(entries(outputs), std::vector<std::string>{"Workshop.uvk"});
    EXPECT_EQ(golden::md5sumOf(output), workshopMd5);
}

TEST(ReplacingWrite, AnExportThatCannotWriteExitsWithTheReasonAndLeavesNoOtherFile) {
    const struct {
        const char* what;
        const char* earlier;  // null: no output at the start
        const char* shellPrefix;
        const char* reason;
    } cases[] = {
        {"a read-only output", "earlier", "", "Access is denied."},
        // Blocks of 512 or 1024 bytes as the shell counts them: room for the messages, not for the model's 4941.
        {"a file-size limit below the model's size", nullptr, "ulimit -f 4; ",
         "The file size exceeds the limit allowed and cannot be saved."},
    };
    for (const auto& c : cases) {
        TestFolder outputs, logs;
        const std::string output = outputs.path("Workshop.uvk");
        if (c.earlier) {
            outputs.write("Workshop.uvk", c.earlier);
            ASSERT_EQ(chmod(output.c_str(), 0444), 0);
        }
        const golden::ProgramRun run = golden::runUvkhost(exportArgs(output, "hangar"), logs.path(""), c.shellPrefix);
        EXPECT_EQ(run.status, 1) << c.what << ":\n" << run.err;
        EXPECT_THAT(run.err, HasSubstr("Can't write to file ")) << c.what;
        EXPECT_THAT(run.err, HasSubstr(c.reason)) << c.what;
        EXPECT_EQ(entries(outputs), c.earlier ? std::vector<std::string>{"Workshop.uvk"} : std::vector<std::string>{})
            << c.what;
        if (c.earlier) {
            EXPECT_EQ(golden::fileText(output), c.earlier) << c.what;
        }
    }
}

// The device keeps no time of the write; the write's own result tells the export succeeded.
TEST(ReplacingWrite, AnExportThroughALinkToTheNullDeviceSucceeds) {
    TestFolder outputs, logs;
    std::filesystem::create_symlink("/dev/null", outputs.path("Workshop.uvk"));
    const golden::ProgramRun run = golden::runUvkhost(exportArgs(outputs.path("Workshop.uvk")), logs.path(""));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(outputs.path("Workshop.uvk")));
    EXPECT_EQ(entries(outputs), std::vector<std::string>{"Workshop.uvk"});
}

}  // namespace
