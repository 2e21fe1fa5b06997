#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_program.h"
#include "host/testing/reset.h"
#include "test_folder.h"
#include "win32/testing/dialogs.h"
#include "win32/testing/modules.h"

using ::testing::HasSubstr;

namespace {

const std::string exporters = KX_TEST_EXPORTER_DIR;

struct Outcome {
    int status;
    std::string out, err;
};

// The drive form a plug-in sees of a POSIX path.
std::string drive_form(std::string posix) {
    std::replace(posix.begin(), posix.end(), '/', '\\');
    return "C:" + posix;
}

// Scenes and outputs in a folder of the test's own; the test exporter's outcome follows its node names.
class ExportCommand : public ::testing::Test {
protected:
    void TearDown() override {
        hoststub::testing::reset_host();
        win32stub::testing::forget_version_resources();
        win32stub::testing::reset_dialogs();
    }

    std::string path(const std::string& name) const { return folder_.path(name); }
    std::string write(const std::string& name, const std::string& content) const {
        return folder_.write(name, content);
    }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string scene(const std::string& nodes, const std::string& name = "scene.json") const {
        std::string list;
        std::istringstream words(nodes);
        for (std::string word; words >> word;)
            list += (list.empty() ? "" : ", ") + std::string(R"({"name": ")") + word + "\"}";
        return write(name, R"({"nodes": [)" + list + "]}");
    }

    static Outcome run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--plugins", exporters});
        std::ostringstream out, err;
        const int status = uvkhost::run(args, out, err, "");
        return {status, out.str(), err.str()};
    }

private:
    TestFolder folder_;
};

TEST_F(ExportCommand, WritesTheOutputWithTheExporterOfItsExtension) {
    const std::string file = scene("Box01 Stats");
    for (const std::string output : {"out.uvk", "Out.TXT", "sub/out.Uvk"}) {
        std::filesystem::create_directories(path("sub"));
        const Outcome r = run({"--scene", file, "export", path(output)});
        EXPECT_EQ(r.status, 0) << output << r.err;
        EXPECT_EQ(r.err, "Testing export...\n") << output;
        EXPECT_EQ(r.out, " = \n    nNodes = 2\n") << output;
        EXPECT_THAT(read(path(output)), HasSubstr("\nnode: Box01\nnode: Stats\n")) << output;
    }
}

TEST_F(ExportCommand, WithoutAnOutputTheExporterDerivesItFromTheScene) {
    const Outcome r = run({"--scene", scene("Box01", "Ship.JSON"), "export"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(read(path("ship.uvk")), HasSubstr("node: Box01\n"));
}

TEST_F(ExportCommand, SettingsComeFromThePluginFolderUnlessConfigNamesAnother) {
    const std::string file = scene("Box01");
    ASSERT_EQ(run({"--scene", file, "export", path("a.uvk")}).status, 0);
    EXPECT_EQ(read(path("a.uvk")), "config: " + drive_form(exporters) + "\nnone\nnode: Box01\n");

    write("settings/testexport.cfg", "smoothNormals = 1");
    ASSERT_EQ(run({"--config", path("settings"), "--scene", file, "export", path("b.uvk")}).status, 0);
    EXPECT_EQ(read(path("b.uvk")), "config: " + drive_form(path("settings")) + "\nsmoothNormals = 1\nnode: Box01\n");
}

TEST_F(ExportCommand, ExitStatusAndMessagesTellWhatTheExportDid) {
    const struct {
        std::string nodes;
        std::string err;
    } cases[] = {
        {"Box01 Errors", "Testing export...\nerror list: Error: first\nerror list: Error: second\n"},
        {"Box", "Testing export...\nmessage box \"Error\": Can't find some bones!\n"},
        {"Silent", "Testing export...\n"},
        {"Throw", "Testing export...\nuvkhost: export: exporter broke\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = run({"--scene", scene(c.nodes), "export", path("out.uvk")});
        EXPECT_EQ(r.status, 1) << c.nodes;
        EXPECT_EQ(r.err, c.err) << c.nodes;
        EXPECT_EQ(r.out, "") << c.nodes;
        EXPECT_FALSE(std::filesystem::exists(path("out.uvk"))) << c.nodes;
    }
}

// The script form hands the path to the exporter as it stands, so the test gives it in drive form.
TEST_F(ExportCommand, TheScriptExportFailsAsTheExportCommandDoes) {
    const struct {
        std::string nodes;
        int status;
    } cases[] = {{"Box01", 0}, {"Box01 Errors", 1}, {"Box", 1}, {"Silent", 1}};
    for (const auto& c : cases) {
        std::filesystem::remove(path("out.uvk"));
        const Outcome r = run({"--scene", scene(c.nodes), "call", "ExportToUVK", drive_form(path("out.uvk"))});
        EXPECT_EQ(r.status, c.status) << c.nodes << r.err;
        EXPECT_EQ(r.out, "1\n") << c.nodes;
        EXPECT_EQ(std::filesystem::exists(path("out.uvk")), c.status == 0) << c.nodes;
    }
    const std::string old = write("old.uvk", "old");
    EXPECT_EQ(run({"--scene", scene("Silent"), "call", "ExportToUVK", drive_form(old)}).status, 1);
}

TEST_F(ExportCommand, AnOldFileLeftInPlaceIsNoSuccess) {
    const std::string output = write("out.uvk", "old");
    EXPECT_EQ(run({"--scene", scene("Silent"), "export", output}).status, 1);
    EXPECT_EQ(read(output), "old");
    EXPECT_EQ(run({"--scene", scene("Box01"), "export", output}).status, 0);
    EXPECT_THAT(read(output), HasSubstr("node: Box01\n"));
}

// A device or a pipe keeps no time of the write: the write's own result tells.
TEST_F(ExportCommand, AnExportToADeviceOrAPipeIsJudgedByItsWrite) {
    std::filesystem::create_symlink("/dev/null", path("null.uvk"));
    std::filesystem::create_symlink("/dev/full", path("full.uvk"));
    ASSERT_EQ(mkfifo(path("pipe.uvk").c_str(), 0600), 0);
    const int reader = open(path("pipe.uvk").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const struct {
        std::string nodes;
        std::string output;
        int status;
    } cases[] = {
        {"Box01", "null.uvk", 0},
        {"Box01", "pipe.uvk", 0},
        {"Silent", "null.uvk", 1},  // nothing written
        {"Box01", "full.uvk", 1},   // the write fails; the test exporter says nothing
    };
    for (const auto& c : cases) {
        const Outcome r = run({"--scene", scene(c.nodes), "export", path(c.output)});
        EXPECT_EQ(r.status, c.status) << c.nodes << " " << c.output << r.err;
    }
    char received[4096];
    const ssize_t size = ::read(reader, received, sizeof received);
    close(reader);
    EXPECT_THAT(std::string(received, size > 0 ? size : 0), HasSubstr("node: Box01\n"));
}

TEST_F(ExportCommand, BadCommandLinesAndUnknownExtensionsAreRefused) {
    const std::string file = scene("Box01");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--scene", file, "export", "a.uvk", "b.uvk"}, "uvkhost: export takes at most one output file\nusage:"},
        {{"--scene", file, "export", ""}, "uvkhost: export needs a file name, not an empty text\n"},
        {{"--scene", file, "--config"}, "uvkhost: --config needs a value\n"},
        {{"--scene", file, "export", path("out.zip")}, "uvkhost: no loaded exporter writes \".zip\" files\n"},
        {{"--scene", file, "export", path("out")}, "uvkhost: no loaded exporter writes \".\" files\n"},
        {{"--plugins", KX_TEST_MODULE_DIR, "--scene", file, "export"},
         "uvkhost: no loaded exporter writes \".uvk\" files\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(r.out, "") << c.message;
    }
}

}  // namespace
