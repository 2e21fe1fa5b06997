/*
 * Tests the two script-callable functions ExportToUVK_cf and SetNodeType_cf, called directly with
 * host Value arrays or by name through the host's registry. The fixture creates a node named
 * Lamp01, whose user text each test sets and reads back as UTF-8. SetNodeType answers 1 when it
 * rewrote the text and 0 when it left it alone; ExportToUVK answers 1 in every case shown.
 * TearDown clears exportInProgress, which the nested-export test sets, and runs the stub's value
 * collection.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "host.h"
#include "host/scene.h"
#include "host/text.h"
#include "plugin/module_values.h"
#include "plugin/script_functions.h"
#include "support/user_text_fixture.h"
#include "uvk_reader.h"
#include "win32/testing/files.h"

namespace {

class ScriptFunctions : public UserTextTest {
protected:
    void SetUp() override {
        UserTextTest::SetUp();
        node_ = hoststub::scene().create_node(u"Lamp01");
    }
    void TearDown() override {
        exportInProgress = 0;
        hoststub::collect_values();
        UserTextTest::TearDown();
    }

    static int exportToUVK(const std::string& path) {
        // The UTF-8 path is converted to a host string and passed as the only argument; the
        // returned Value is read as an int.
        Value* args[] = {new String(hoststub::from_utf8(path).c_str())};
        return ExportToUVK_cf(args, 1)->to_int();
    }

    int setNodeType(const MSTR& type) {
        Value* args[] = {new NodeValue(node_), new String(type.c_str())};
        return SetNodeType_cf(args, 2)->to_int();
    }
    void setText(const std::string& text) { node_->SetUserPropBuffer(hoststub::from_utf8(text)); }
    std::string text() const {
        MSTR buffer;
        node_->GetUserPropBuffer(buffer);
        return hoststub::to_utf8(buffer);
    }

    INode* node_ = nullptr;
};

TEST_F(ScriptFunctions, AreRegisteredByName) {
    const Primitive* exportFunction = hoststub::find_function(u"ExportToUVK");
    const Primitive* setFunction = hoststub::find_function(u"SetNodeType");
    ASSERT_NE(exportFunction, nullptr);
    ASSERT_NE(setFunction, nullptr);
    setText("f = 2");
    Value* args[] = {new NodeValue(node_), new String(u"Lamp")};
    // Called by name with the node and a type string, it answers 1 on a readable text.
    EXPECT_EQ(hoststub::call_function(u"SetNodeType", {args[0], args[1]})->to_int(), 1);
}

TEST_F(ScriptFunctions, AnotherArgumentCountIsTheHostsError) {
    const struct {
        PrimitiveFn function;
        const MCHAR* name;
        int expected, given;
    } cases[] = {
        {ExportToUVK_cf, u"ExportToUVK", 1, 0},
        {ExportToUVK_cf, u"ExportToUVK", 1, 2},
        {SetNodeType_cf, u"SetNodeType", 2, 1},
        {SetNodeType_cf, u"SetNodeType", 2, 3},
    };
    setText("f = 2");
    for (const auto& c : cases) {
        std::vector<Value*> args;
        for (int i = 0; i < c.given; ++i)
            args.push_back(i == 0 && c.function == SetNodeType_cf ? static_cast<Value*>(new NodeValue(node_))
                                                                   : new String(u"T:\\out.uvk"));
        try {
            c.function(args.data(), c.given);
            // Reached only if no ArgCountError was thrown.
            ADD_FAILURE() << hoststub::to_utf8(c.name) << " with " << c.given << " arguments";
        } catch (const ArgCountError& e) {
            EXPECT_EQ(e.function(), c.name);
            EXPECT_EQ(e.expected(), c.expected);
            EXPECT_EQ(e.given(), c.given);
        }
    }
    // None of the failed calls touched the node's text.
    EXPECT_EQ(text(), "f = 2");
}

// The rewritten text holds what the general handlers took and the new TYPE; the flags and everything else go.
TEST_F(ScriptFunctions, SetNodeTypeRewritesTheTextAroundTheNewType) {
    // In the second case the note, the bare 7, NO_CONNECTOR and DAMAGE_ARGUMENT go, and f and w
    // stay. In the third, quotes, a newline, a backslash and "-- ]]" come back escaped in one
    // quoted string.
    const struct {
        std::string before, type, after;
    } cases[] = {
        {"SMOOTH_NORMALS = 1", "Lamp", "TYPE = 'Lamp'"},
        {"-- a note\nf = 2; TYPE = 'old', NO_CONNECTOR = 1, DAMAGE_ARGUMENT = 4, w = array(1, 0.5), 7",
         "Lamp",
         "f = 2, TYPE = 'Lamp', w = array(1, 0.5)"},
        {"s = 'x', m = animation(2, 0, 1, 1, 5), v = vec3(1, 2, 3)",
         "say \"hi\"\n\\ -- ]]",
         "s = 'x', m = animation(2, 0, 1, 1, 5), v = vec3(1, 2, 3), TYPE = 'say \"hi\"\\n\\\\ -- ]]'"},
        {" ", "", "TYPE = ''"},
    };
    for (const auto& c : cases) {
        setText(c.before);
        EXPECT_EQ(setNodeType(hoststub::from_utf8(c.type)), 1) << c.before;
        // Texts are compared after parsing, so spacing and separators such as ';' against ',' may
        // differ.
        EXPECT_EQ(parse(text()), parse(c.after)) << c.before << " gave " << text();
    }
}

TEST_F(ScriptFunctions, SetNodeTypeTwiceKeepsOneTypeWithTheSecondValue) {
    setText("f = 2");
    ASSERT_EQ(setNodeType(u"Lamp"), 1);
    ASSERT_EQ(setNodeType(u"Mast"), 1);
    EXPECT_EQ(parse(text()), parse("f = 2, TYPE = 'Mast'"));
    // A single TYPE entry: its first and last occurrence are the same.
    EXPECT_EQ(text().find("TYPE"), text().rfind("TYPE"));
}

TEST_F(ScriptFunctions, SetNodeTypeLeavesANodeItCannotReadAlone) {
    // Empty text, a syntax error, an unknown function and a vec3 with two values all make
    // SetNodeType answer 0 and keep the text unchanged.
    for (const std::string before : {"", "f = = 1", "f = undefinedFunction(1)", "v = vec3(1, 2)"}) {
        setText(before);
        EXPECT_EQ(setNodeType(u"Lamp"), 0) << before;
        EXPECT_EQ(text(), before);
    }
    // An undefined node answers 0 instead of throwing.
    Value* noNode[] = {&undefined, new String(u"Lamp")};
    EXPECT_EQ(SetNodeType_cf(noNode, 2)->to_int(), 0);
}

TEST_F(ScriptFunctions, SetNodeTypeArgumentsOfTheWrongKindAreConversionErrors) {
    setText("f = 2");
    Value* notANode[] = {new String(u"Lamp01"), new String(u"Lamp")};
    // A string naming the node is not a node, and an integer is not text; both throw and leave the
    // text as it was.
    EXPECT_THROW(SetNodeType_cf(notANode, 2), ConversionError);
    Value* notAText[] = {new NodeValue(node_), new Integer(3)};
    EXPECT_THROW(SetNodeType_cf(notAText, 2), ConversionError);
    EXPECT_EQ(text(), "f = 2");
}

TEST_F(ScriptFunctions, ExportToUVKWritesTheGivenPathAsItStands) {
    win32stub::testing::TempDrive drive('T');
    // Writing the readme creates the Out folder for the export to write into.
    drive.write("Out/readme", "");
    EXPECT_EQ(exportToUVK(drive.path("Out\\Ship.UVK")), 1);
    ASSERT_TRUE(std::filesystem::exists(drive.posix("Out/Ship.UVK")));
    // The written file must load with the test UVK reader.
    EXPECT_NO_THROW(uvk_test::readFile(uvk_test::loadBytes(drive.posix("Out/Ship.UVK"))));
}

TEST_F(ScriptFunctions, ExportToUVKAnswersOneWhateverTheExportDid) {
    win32stub::testing::TempDrive drive('T');
    // With an export already in progress the call still answers 1 but writes no file.
    exportInProgress = 1;
    EXPECT_EQ(exportToUVK(drive.path("nested.uvk")), 1);
    exportInProgress = 0;
    EXPECT_FALSE(std::filesystem::exists(drive.posix("nested.uvk")));

    // A missing folder is not created, and the call still answers 1.
    EXPECT_EQ(exportToUVK(drive.path("no folder\\out.uvk")), 1);
    EXPECT_FALSE(std::filesystem::exists(drive.posix("no folder")));
}

}  // namespace
