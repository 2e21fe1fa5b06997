#include "host_program.h"
#include "win32/modules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "host.h"
#include "host/scene.h"
#include "host/testing/reset.h"
#include "test_folder.h"
#include "win32/message_box.h"
#include "win32/testing/modules.h"

using ::testing::HasSubstr;

namespace {

const std::string scene = KX_TEST_DATA_DIR "/scene.json";
const std::string modules = KX_TEST_MODULE_DIR;

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = uvkhost::run(args, out, err, modules);
    return {status, out.str(), err.str()};
}

// Functions of the test program itself, beside those of the loaded modules.
MSTR seenFilePath, seenPlugCfg;
Value* describe_args_cf(Value** args, int count) {
    seenFilePath = GetCOREInterface()->GetCurFilePath();
    seenPlugCfg = GetCOREInterface()->GetDir(APP_PLUGCFG_DIR);
    MSTR text;
    for (int i = 0; i < count; ++i)
        text += MSTR(i ? u" " : u"") + char16_t(args[i]->kind()[0]) + u":" + args[i]->describe();
    return new String(text.c_str());
}
Primitive describe_args_pf(u"DescribeArgs", describe_args_cf);

Value* throws_cf(Value**, int) {
    MessageBoxW(nullptr, u"Something broke.", u"Warning", MB_ICONWARNING);
    throw std::runtime_error("broken inside");
}
Primitive throws_pf(u"Throws", throws_cf);

Value* node_name_cf(Value** args, int) { return new String(args[0]->to_node()->GetName()); }
Primitive node_name_pf(u"NodeName", node_name_cf);
Value* material_name_cf(Value** args, int) { return new String(args[0]->to_mtl()->GetName().c_str()); }
Primitive material_name_pf(u"MaterialName", material_name_cf);

// A run leaves the host folders, the host version and the program's version resource set, as the host would.
class HostProgram : public ::testing::Test {
protected:
    void TearDown() override {
        hoststub::testing::reset_host();
        win32stub::testing::forget_version_resources();
    }
};

TEST_F(HostProgram, CallsAFunctionOfALoadedModuleAndPrintsItsResult) {
    const Outcome r = run({"--scene", scene, "call", "SampleTag"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "b\n");
    // The test folder also holds a module that refuses to load: a warning, not a failure.
    EXPECT_THAT(r.err, HasSubstr("warning: "));
    EXPECT_THAT(r.err, HasSubstr("LibInit failed"));
}

TEST_F(HostProgram, ArgumentsBecomeIntegersNodesMaterialsUndefinedOrStrings) {
    const Outcome r =
        run({"--scene", scene, "call", "DescribeArgs", "-7", "Box01", "Rock", "undefined", "42", "Box02", "12x"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A node named "42" is still reached as the integer: numbers come first.
    EXPECT_EQ(r.out, "I:-7 N:$Box01 M:Rock u:undefined I:42 S:Box02 S:12x\n");
}

TEST_F(HostProgram, PluginsSeeDriveFormPaths) {
    const Outcome r = run({"--plugins", modules, "--scene", scene, "call", "DescribeArgs"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(seenFilePath.substr(0, 3), u"C:\\");
    EXPECT_THAT(std::string(seenFilePath.begin(), seenFilePath.end()),
                ::testing::EndsWith("\\tests\\data\\scene.json"));
    EXPECT_EQ(seenPlugCfg.substr(0, 3), u"C:\\");
    EXPECT_EQ(seenPlugCfg.find(u'/'), MSTR::npos);
}

TEST_F(HostProgram, TheProgramCarriesTheHostVersion) {
    hoststub::set_host_version(u"3.1.4.1592");
    run({"--scene", scene, "call", "SampleTag"});
    WCHAR program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    std::vector<BYTE> block(GetFileVersionInfoSizeW(program, nullptr));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(program, 0, DWORD(block.size()), block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwFileVersionMS, (3u << 16) | 1u);
    EXPECT_EQ(fixed->dwFileVersionLS, (4u << 16) | 1592u);
}

TEST_F(HostProgram, ExitStatusTellsTheKindOfFailure) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{}, 2, "no scene file given"},
        {{"--scene"}, 2, "--scene needs a value"},
        {{"--verbose", "1", "--scene", scene, "call", "SampleTag"}, 2, "unknown option --verbose"},
        {{"--scene", scene}, 2, "no command given"},
        {{"--scene", scene, "print", "x.uvk"}, 2, "unknown command print"},
        {{"--scene", scene, "call"}, 2, "call needs a function name"},
        {{"--plugins", modules + "/missing", "--scene", scene, "call", "SampleTag"},
         2,
         "cannot read the plug-in folder"},
        {{"--scene", KX_TEST_DATA_DIR "/missing.json", "call", "SampleTag"},
         2,
         "uvkhost: " KX_TEST_DATA_DIR "/missing.json: cannot read the scene file: No such file or directory\n"},
        {{"--scene", KX_TEST_DATA_DIR, "call", "SampleTag"}, 2, "data: is a folder, not a scene file"},
        {{"--scene", KX_TEST_DATA_DIR "/broken.json", "call", "SampleTag"},
         2,
         "broken.json: $.nodes[0].hidden: expected true or false"},
        {{"--scene", scene, "call", "NoSuchFunction"}, 1, "NoSuchFunction: Unknown function: NoSuchFunction"},
        {{"--scene", scene, "call", "SampleTag", "Box01"},
         1,
         "SampleTag: Wrong number of arguments in call to SampleTag: expected 0, got 1"},
        {{"--scene", scene, "call", "Throws"},
         1,
         "\nmessage box \"Warning\": Something broke.\nuvkhost: Throws: broken inside\n"},
        {{"--scene", scene, "call", "NodeName", "Nowhere"}, 1, "NodeName: no node named \"Nowhere\" in the scene"},
        {{"--scene", scene, "call", "MaterialName", "Nowhere"},
         1,
         "MaterialName: no material named \"Nowhere\" in the scene"},
        {{"--scene", scene, "call", "NodeName", "Rock"}, 1, "NodeName: Unable to convert: Rock to type: Node"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(r.out, "") << c.message;
    }
}

TEST_F(HostProgram, HelpPrintsTheUsage) {
    for (const auto& args : {std::vector<std::string>{"--help"}, {"--scene", scene, "--help", "call", "Throws"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_THAT(r.out,
                    ::testing::StartsWith("usage: uvkhost [--plugins DIR] [--config DIR] --scene FILE call FUNCTION"));
        EXPECT_EQ(r.err, "");
    }
}

// Scene files written by the test into a folder of its own.
class BadSceneFiles : public HostProgram {
protected:
    std::string write(const std::string& name, const std::string& content) const {
        return folder_.write(name, content);
    }

    static std::string repeat(const std::string& text, std::size_t times) {
        std::string out;
        out.reserve(text.size() * times);
        for (std::size_t i = 0; i < times; ++i)
            out += text;
        return out;
    }

private:
    TestFolder folder_;
};

TEST_F(BadSceneFiles, AreRefusedWithTheirJsonPath) {
    const std::string tooDeep = ": nested deeper than 10000 levels\n";
    const struct {
        std::string name, content, message;
    } cases[] = {
        {"children.json",
         R"({"nodes": [)" + repeat(R"({"name": "n", "children": [)", 100000) + repeat("]}", 100000) + "]}",
         "$.nodes[0]" + repeat(".children[0]", 4999) + tooDeep},
        {"sub-materials.json",
         R"({"materials": [)" + repeat(R"({"name": "m", "subMaterials": [)", 100000) + repeat("]}", 100000) + "]}",
         "$.materials[0]" + repeat(".subMaterials[0]", 4999) + tooDeep},
        {"brackets.json", repeat("[", 1000000) + repeat("]", 1000000), "$" + repeat("[0]", 10000) + tooDeep},
        {"nul.json", R"({"nodes": [{"name": "Box01\u0000Hidden"}]})", "$.nodes[0].name: a NUL character in the text\n"},
        {"bom-twice.json", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "$: not valid JSON: lexical error: invalid char in json text."},
        // A scene unpacked beside a folder of its own must not make the plug-ins run that folder's scripts.
        {"config-folder.json", R"({"folders": [{"id": 9, "path": "C:\\tmp\\unpacked"}]})",
         "$.folders[0].id: the plug-in configuration folder is the host's setting, not the scene's\n"},
    };
    for (const auto& c : cases) {
        const std::string path = write(c.name, c.content);
        const Outcome r = run({"--scene", path, "call", "NodeName", "Box01"});
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_THAT(r.err, HasSubstr("\nuvkhost: " + path + ": " + c.message)) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

TEST_F(BadSceneFiles, AByteOrderMarkIsNoFault) {
    const Outcome r = run({"--scene", write("bom.json", "\xEF\xBB\xBF{\"nodes\": [{\"name\": \"Box01\"}]}"), "call",
                           "NodeName", "Box01"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Box01\n");
}

TEST_F(HostProgram, LeavesNoSceneValuesOrModulesBehind) {
    run({"--scene", scene, "call", "DescribeArgs", "Box01"});
    EXPECT_EQ(hoststub::live_values(), 0u);
    EXPECT_EQ(hoststub::scene().root()->NumberOfChildren(), 0);
    EXPECT_EQ(hoststub::find_function(u"SampleTag"), nullptr);
}

}  // namespace
