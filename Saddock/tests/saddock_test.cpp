#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "host.h"
#include "host/plugin_manager.h"
#include "host/scene.h"
#include "host/testing/reset.h"
#include "host/text.h"

namespace {

const Class_ID owner(0x6354239d, 0x4ddd9351);

std::string int32_bytes(std::int32_t v) {
    std::string b(4, '\0');
    std::memcpy(b.data(), &v, 4);  // little-endian machine, as the host's
    return b;
}

// Loads the built module into the host for each test, over a fresh scene.
class Saddock : public ::testing::Test {
protected:
    void SetUp() override {
        auto fresh = std::make_unique<hoststub::Scene>();
        scene_ = fresh.get();
        hoststub::set_scene(std::move(fresh));
        module_ = &plugins_.load(KX_SADDOCK_MODULE);
    }
    void TearDown() override {
        hoststub::collect_values();
        hoststub::testing::reset_host();
    }

    INode* node(const std::vector<std::pair<DWORD, std::string>>& chunks = {}, SClass_ID sid = UTILITY_CLASS_ID) {
        INode* n = scene_->create_node(u"Node");
        for (const auto& [sub, bytes] : chunks)
            n->AddAppDataChunk(owner, sid, sub, DWORD(bytes.size()), bytes.data());
        return n;
    }

    int call_int(const char16_t* fn, Value* arg) { return hoststub::call_function(fn, {arg})->to_int(); }

    MSTR mat_type(Value* arg) { return hoststub::call_function(u"GetSaddockMatType", {arg})->to_string(); }

    hoststub::PluginManager plugins_;
    const hoststub::PluginModule* module_ = nullptr;
    hoststub::Scene* scene_ = nullptr;
};

TEST_F(Saddock, EntryPointsDescribeALibraryWithoutClasses) {
    EXPECT_EQ(module_->description, u"Saddock Library");
    EXPECT_EQ(module_->version, 0x5DC03C00u);
    EXPECT_TRUE(module_->classes.empty());
    EXPECT_EQ(hoststub::function_names(),
              (std::vector<MSTR>{u"GetSaddockMatType", u"IsBoundingBox", u"IsCollisionSegments", u"IsCollisionShell",
                                 u"IsRenderable"}));
}

TEST_F(Saddock, NodeFunctionsReadTheFlagsAndTheCollisionKind) {
    const struct {
        const char* what;
        std::vector<std::pair<DWORD, std::string>> chunks;
        int renderable, shell, box, segments;
    } cases[] = {
        {"no data", {}, 1, 0, 0, 0},
        {"flags 3", {{11, int32_bytes(3)}}, 1, 1, 0, 0},
        {"flags 2", {{11, int32_bytes(2)}}, 0, 1, 0, 0},
        {"flags 0", {{11, int32_bytes(0)}}, 0, 0, 0, 0},
        {"flags -1", {{11, int32_bytes(-1)}}, 1, 1, 0, 0},
        {"flags of 2 bytes count as missing", {{11, std::string("\x02\x00", 2)}}, 1, 0, 0, 0},
        {"flags of 8 bytes count as missing", {{11, int32_bytes(2) + int32_bytes(2)}}, 1, 0, 0, 0},
        {"kind 4", {{10, int32_bytes(4)}}, 1, 0, 1, 0},
        {"kind 1", {{10, int32_bytes(1)}}, 1, 0, 0, 1},
        {"kind 2", {{10, int32_bytes(2)}}, 1, 0, 0, 0},
        {"kind of 8 bytes", {{10, int32_bytes(4) + int32_bytes(1)}}, 1, 0, 0, 0},
        {"empty kind", {{10, ""}}, 1, 0, 0, 0},
        {"kind and flags", {{10, int32_bytes(1)}, {11, int32_bytes(2)}}, 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        NodeValue value(node(c.chunks));
        EXPECT_EQ(call_int(u"IsRenderable", &value), c.renderable) << c.what;
        EXPECT_EQ(call_int(u"IsCollisionShell", &value), c.shell) << c.what;
        EXPECT_EQ(call_int(u"IsBoundingBox", &value), c.box) << c.what;
        EXPECT_EQ(call_int(u"IsCollisionSegments", &value), c.segments) << c.what;
    }
}

TEST_F(Saddock, DataOfAnotherOwnerIsNotRead) {
    INode* other = node({{11, int32_bytes(2)}, {10, int32_bytes(4)}}, GUP_CLASS_ID);
    other->AddAppDataChunk(Class_ID(0x6354239d, 0), UTILITY_CLASS_ID, 11, 4, int32_bytes(2).data());
    NodeValue value(other);
    EXPECT_EQ(call_int(u"IsRenderable", &value), 1);
    EXPECT_EQ(call_int(u"IsCollisionShell", &value), 0);
    EXPECT_EQ(call_int(u"IsBoundingBox", &value), 0);
}

TEST_F(Saddock, NoNodeGivesZero) {
    for (const char16_t* fn : {u"IsRenderable", u"IsCollisionShell", u"IsBoundingBox", u"IsCollisionSegments"}) {
        NodeValue deleted(nullptr);
        EXPECT_EQ(call_int(fn, &undefined), 0);
        EXPECT_EQ(call_int(fn, &deleted), 0);
    }
}

TEST_F(Saddock, MaterialTypeIsTheTextOfSubZero) {
    const struct {
        const char* what;
        const char* bytes;  // null: no chunk
        std::size_t length;
        MSTR type;
    } cases[] = {
        {"no chunk", nullptr, 0, u"Standart"},
        {"terminated text", "Metal\0", 6, u"Metal"},
        {"text read to the first NUL", "Glass\0Metal\0", 12, u"Glass"},
        {"UTF-8 text", "Gl\xc3\xa4s\xe2\x82\xac\0", 9, u"Gl\u00e4s\u20ac"},
        {"unterminated text stops at the chunk's end", "Metal", 5, u"Metal"},
        {"empty chunk", "", 0, u""},
        {"chunk of one NUL", "\0", 1, u""},
    };
    for (const auto& c : cases) {
        Mtl* mtl = scene_->create_material(u"M");
        if (c.bytes)
            mtl->AddAppDataChunk(owner, UTILITY_CLASS_ID, 0, DWORD(c.length), c.bytes);
        MtlValue value(mtl);
        EXPECT_EQ(mat_type(&value), c.type) << c.what;
    }
}

TEST_F(Saddock, NoMaterialGivesTheEmptyText) {
    MtlValue deleted(nullptr);
    EXPECT_EQ(mat_type(&undefined), u"");
    EXPECT_EQ(mat_type(&deleted), u"");
}

TEST_F(Saddock, EveryFunctionTakesExactlyOneArgument) {
    NodeValue value(node());
    for (const char16_t* fn :
         {u"GetSaddockMatType", u"IsBoundingBox", u"IsCollisionSegments", u"IsCollisionShell", u"IsRenderable"}) {
        for (const std::vector<Value*>& args : {std::vector<Value*>{}, std::vector<Value*>{&value, &value}}) {
            try {
                hoststub::call_function(fn, args);
                ADD_FAILURE() << hoststub::to_utf8(fn);
            } catch (const ArgCountError& e) {
                EXPECT_EQ(e.function(), fn);
                EXPECT_EQ(e.expected(), 1);
                EXPECT_EQ(e.given(), int(args.size()));
            }
        }
    }
}

TEST_F(Saddock, ArgumentsOfTheWrongKindRaiseTheHostsConversionError) {
    Integer number(3);
    MtlValue mtl(scene_->create_material(u"M"));
    NodeValue nodeValue(node());
    EXPECT_THROW(hoststub::call_function(u"IsRenderable", {&mtl}), ConversionError);
    EXPECT_THROW(hoststub::call_function(u"IsBoundingBox", {&number}), ConversionError);
    EXPECT_THROW(hoststub::call_function(u"GetSaddockMatType", {&nodeValue}), ConversionError);
}

}  // namespace
