// A scene whose content the exporter refuses exports without a crash, with one error entry for each refusal that
// names the node (the material, for a material that names no library entry).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "../test_folder.h"
#include "child_program.h"
#include "golden_plugins.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class RefusedContent : public ::testing::Test {
protected:
    // The examples' library and helpers, with settings that report user texts that do not parse.
    void SetUp() override {
        for (const char* file : {"materials.lua", "aux_func.lua"})
            folder_.write(std::string("config/") + file, golden::fileText(golden::configFolder + "/" + file));
        // Version 11, smoothing mode 2, no viewer, scale "1:1", hidden objects left out, invalid user texts
        // reported, no statistics.
        folder_.write("config/torvane.cfg", "11\n1\n2\n0\n\n\n\n1\n1\n1:1\n0\n1\n1\n0\n1\n0\n10\n");
    }

    TestFolder folder_;
};

TEST_F(RefusedContent, EachRefusalIsAnErrorNamingItsNode) {
    const golden::ProgramRun run =
        golden::runUvkhost({"--config", folder_.path("config"), "--scene", KX_TEST_DATA_DIR "/refused.json",
                            "export", folder_.path("refused.uvk")},
                           folder_.path(""));
    ASSERT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("Sanitizer")));
    EXPECT_THAT(run.err, Not(HasSubstr("runtime error")));
    const char* const refusals[] = {
        "Error: Can't use material 'Sleeve' with node 'Misfit'.",
        "Error: Empty material name. Material: Nameless.",
        "Error: Object Grate is a GCollision but has no material assigned.",
        "Node: Broken.",
        "Error: Unknown node type: rendr.. Node: Typo.",
        "Error: Node 'ShoulderBoneWithAVeryLongNameIndeed' has tool long name for bone (35 vs. 32)!",
        "Error: You should use type 'ik_bone' only in bones. Node 'Stray'.",
    };
    for (const char* refusal : refusals)
        EXPECT_THAT(run.err, HasSubstr(refusal));
    std::size_t errors = 0;
    for (std::size_t at = run.err.find("Error: "); at != std::string::npos; at = run.err.find("Error: ", at + 1))
        ++errors;
    EXPECT_EQ(errors, std::size(refusals));
}

}  // namespace
