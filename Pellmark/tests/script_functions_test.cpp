// The script functions as a script calls them: by name, with script values, on materials of the current scene.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <variant>

#include "host/mtl.h"
#include "host/script_function.h"
#include "material_attrib_ops.h"
#include "pellmark_fixture.h"

namespace {

// An argument: the test's material, undefined, an integer or a text.
struct TheMaterial {};
// Stands for the host's undefined value; value() passes the shared undefined object rather than a
// new one.
struct Undef {};
using Arg = std::variant<TheMaterial, Undef, int, const char16_t*>;

class ScriptFunctions : public PellmarkTest {
protected:
    // Each test starts with the test library in place and one material, Crate, in the current
    // scene, with no attribute on it.
    void SetUp() override {
        PellmarkTest::SetUp();
        useLibrary();
        auto scene = std::make_unique<hoststub::Scene>();
        material = scene->create_material(u"Crate");
        hoststub::set_scene(std::move(scene));
    }
    void TearDown() override {
        // The values made with new in value() are not deleted by the test; collect_values runs
        // while the host is still set up, before the base teardown resets it.
        hoststub::collect_values();
        PellmarkTest::TearDown();
    }

    Value* value(const Arg& arg) {
        if (std::holds_alternative<TheMaterial>(arg))
            return new MtlValue(material);
        if (std::holds_alternative<Undef>(arg))
            return &undefined;
        if (const int* number = std::get_if<int>(&arg))
            return new Integer(*number);
        return new String(std::get<const char16_t*>(arg));
    }
    // The result as the host prints it.
    MSTR call(const MSTR& name, const std::vector<Arg>& args) {
        std::vector<Value*> values;
        for (const Arg& arg : args)
            values.push_back(value(arg));
        // The result is compared as printed text: a material prints as its name "Crate", undefined
        // as "undefined", and integers as their digits.
        return hoststub::call_function(name, values)->describe();
    }
    // Null when the material carries no attribute.
    MaterialAttrib* attrib() { return getMaterialAttrib(material); }

    Mtl* material = nullptr;
};

// What a call leaves on the material: no attribute, or its name, opacity mode and user uniforms.
struct State {
    // When false, no attribute is expected and the other fields are not checked.
    bool present;
    const char* name = "";
    std::uint32_t opacity = 0;
    const char* userUniforms = "";
};
const State none{false};

struct Case {
    const char* what;
    bool startWithBuilding;  // the material has an attribute set to "building" with the user uniforms "u=1;"
    const char16_t* function;
    std::vector<Arg> args;
    const char16_t* result;
    State after;
};

TEST_F(ScriptFunctions, EachCallLeavesTheMaterialAsExpected) {
    // The library's "default" has opacity mode 2, its "building" mode 1.
    const Case cases[] = {
        {"create on a bare material", false, u"CreateMaterialAttrib", {TheMaterial{}}, u"Crate", {true, "default", 2}},
        {"create keeps an attribute", true, u"CreateMaterialAttrib", {TheMaterial{}}, u"Crate",
         {true, "building", 1, "u=1;"}},
        {"create without a material", false, u"CreateMaterialAttrib", {Undef{}}, u"undefined", none},
        {"opacity of a bare material", false, u"GetOpacity", {TheMaterial{}}, u"2", {true, "default", 2}},
        {"opacity of building", true, u"GetOpacity", {TheMaterial{}}, u"1", {true, "building", 1, "u=1;"}},
        {"opacity without a material", false, u"GetOpacity", {Undef{}}, u"0", none},
        {"has: bare", false, u"HasMaterialAttrib", {TheMaterial{}}, u"0", none},
        {"has: set", true, u"HasMaterialAttrib", {TheMaterial{}}, u"1", {true, "building", 1, "u=1;"}},
        {"has without a material", false, u"HasMaterialAttrib", {Undef{}}, u"0", none},
        {"is default, bare", false, u"IsMaterial", {TheMaterial{}, u"default"}, u"1", {true, "default", 2}},
        {"legacy name is not resolved", false, u"IsMaterial", {TheMaterial{}, u"metal"}, u"0", {true, "default", 2}},
        {"names compare with case", true, u"IsMaterial", {TheMaterial{}, u"Building"}, u"0",
         {true, "building", 1, "u=1;"}},
        {"is without a material", false, u"IsMaterial", {Undef{}, u"default"}, u"0", none},
        {"remove", true, u"RemoveMaterialAttrib", {TheMaterial{}}, u"Crate", none},
        {"remove without a material", false, u"RemoveMaterialAttrib", {Undef{}}, u"undefined", none},
        {"set building", false, u"SetMaterial", {TheMaterial{}, u"building"}, u"Crate", {true, "building", 1}},
        {"set keeps user uniforms", true, u"SetMaterial", {TheMaterial{}, u"default"}, u"Crate",
         {true, "default", 2, "u=1;"}},
        {"set an unknown name", true, u"SetMaterial", {TheMaterial{}, u"marble"}, u"Crate",
         {true, "building", 1, "u=1;"}},
        {"set an unknown name, bare", false, u"SetMaterial", {TheMaterial{}, u"marble"}, u"Crate",
         {true, "default", 2}},
        {"set without a material", false, u"SetMaterial", {Undef{}, u"building"}, u"undefined", none},
        {"opacity -2", true, u"SetOpacity", {TheMaterial{}, -2}, u"Crate", {true, "building", 2, "u=1;"}},
        {"opacity 9 unchecked", false, u"SetOpacity", {TheMaterial{}, 9}, u"Crate", {true, "default", 9}},
        {"opacity of the smallest int", false, u"SetOpacity", {TheMaterial{}, INT_MIN}, u"Crate",
         {true, "default", 0x80000000u}},
        {"opacity without a material", false, u"SetOpacity", {Undef{}, 3}, u"undefined", none},
        {"user uniforms as UTF-8", true, u"SetUserUniforms", {TheMaterial{}, u"tint=\u20ac;\r\nk=2;"}, u"Crate",
         {true, "building", 1, "tint=\xe2\x82\xac;\r\nk=2;"}},
        {"user uniforms, bare", false, u"SetUserUniforms", {TheMaterial{}, u""}, u"Crate", {true, "default", 2}},
        {"user uniforms without a material", false, u"SetUserUniforms", {Undef{}, u"x"}, u"undefined", none},
    };
    // Each case starts from a material with its attribute removed, so no case sees what an earlier
    // one left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        removeMaterialAttrib(material);
        if (c.startWithBuilding) {
            MaterialAttrib* start = getOrCreateMaterialAttrib(material);
            // Asserted so that a missing "building" entry in the test library fails here rather
            // than as a wrong case.
            ASSERT_TRUE(setMaterialByName(start, "building"));
            start->desc.setUserUniforms("u=1;");
        }
        // By the table, GetOpacity, IsMaterial and SetMaterial put the library's "default"
        // attribute on a bare material while HasMaterialAttrib does not, and SetMaterial with an
        // unknown name keeps whatever the material had.
        EXPECT_EQ(call(c.function, c.args), c.result);
        MaterialAttrib* after = attrib();
        // Presence is checked first so the fields are read only from an attribute that exists.
        ASSERT_EQ(after != nullptr, c.after.present);
        if (after) {
            EXPECT_EQ(after->desc.name, c.after.name);
            // By the table, SetOpacity stores -2 as 2, 9 as 9 with no range check, and INT_MIN as
            // 0x80000000.
            EXPECT_EQ(after->desc.opacityMode, c.after.opacity);
            EXPECT_EQ(after->desc.userUniforms, c.after.userUniforms);
        }
    }
    // None of the cases raised a message box.
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ScriptFunctions, AWrongArgumentCountThrowsBeforeAnythingHappens) {
    const struct {
        const char16_t* function;
        int expected;
        int given;
    } cases[] = {
        {u"CreateMaterialAttrib", 1, 0}, {u"GetOpacity", 1, 2},      {u"HasMaterialAttrib", 1, 0},
        {u"IsMaterial", 2, 1},           {u"RemoveMaterialAttrib", 1, 2}, {u"SetMaterial", 2, 3},
        {u"SetOpacity", 2, 1},           {u"SetUserUniforms", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wide_to_utf8(c.function));
        std::vector<Value*> args;
        // Every argument is the material, so only the count differs from a valid call.
        for (int i = 0; i < c.given; ++i)
            args.push_back(new MtlValue(material));
        // The call must throw ArgCountError naming the function and both counts; a normal return
        // is a failure.
        try {
            hoststub::call_function(c.function, args);
            ADD_FAILURE() << "no error";
        } catch (const ArgCountError& e) {
            EXPECT_EQ(e.function(), c.function);
            EXPECT_EQ(e.expected(), c.expected);
            EXPECT_EQ(e.given(), c.given);
        }
        // Even CreateMaterialAttrib left no attribute, so the count is checked before any work is
        // done.
        EXPECT_FALSE(hasMaterialAttrib(material));
    }
    // All eight are registered under those names.
    for (const char16_t* name : {u"CreateMaterialAttrib", u"GetOpacity", u"HasMaterialAttrib", u"IsMaterial",
                                 u"RemoveMaterialAttrib", u"SetMaterial", u"SetOpacity", u"SetUserUniforms"})
        EXPECT_TRUE(hoststub::find_function(name)) << wide_to_utf8(name);
}

TEST_F(ScriptFunctions, AValueOfTheWrongKindIsAConversionError) {
    // An integer where a material is expected.
    EXPECT_THROW(call(u"GetOpacity", {7}), ConversionError);
    // Undefined is accepted in place of a material, as the first test shows, but not in place of a
    // name.
    EXPECT_THROW(call(u"IsMaterial", {TheMaterial{}, Undef{}}), ConversionError);
    // The mode is converted before the material is touched.
    EXPECT_THROW(call(u"SetOpacity", {TheMaterial{}, u"3"}), ConversionError);
    // A text, even one equal to the material's name, is not a material.
    EXPECT_THROW(call(u"SetUserUniforms", {u"Crate", u"x"}), ConversionError);
    // None of the failed calls put an attribute on Crate.
    EXPECT_FALSE(hasMaterialAttrib(material));
}

TEST_F(ScriptFunctions, RemoveTakesEveryAttributeOfTheClassAndNoOther) {
    material->AllocCustAttribContainer();
    ICustAttribContainer* container = material->GetCustAttribContainer();
    // Two material attributes around a plain CustAttrib, to show removal takes every one of the
    // class and keeps the other.
    container->AppendCustAttrib(new MaterialAttrib);
    container->AppendCustAttrib(new CustAttrib);
    container->AppendCustAttrib(new MaterialAttrib);
    call(u"RemoveMaterialAttrib", {TheMaterial{}});
    // One is left, and it is the plain CustAttrib.
    ASSERT_EQ(container->GetNumCustAttribs(), 1);
    EXPECT_NE(container->GetCustAttrib(0)->ClassID(), MATERIAL_ATTRIB_CLASS_ID);
}

// Without a library a new attribute keeps the empty description; nothing is stored for a name.
TEST_F(ScriptFunctions, WithoutALibraryAttributesStayEmpty) {
    // Deleting the file alone is not enough: the list is also cleared so the next use reads the
    // library again and finds nothing.
    std::remove(config.posix("cfg/materials.lua").c_str());
    clearMaterialsList();
    // The empty description's name is the empty text, so IsMaterial with "" reports 1.
    EXPECT_EQ(call(u"IsMaterial", {TheMaterial{}, u""}), u"1");
    // The call still returns the material, but no name is stored because there is no library to
    // hold "default".
    EXPECT_EQ(call(u"SetMaterial", {TheMaterial{}, u"default"}), u"Crate");
    EXPECT_EQ(attrib()->desc.name, "");
    EXPECT_EQ(boxes().size(), 1u);  // the failed load, once
}

}  // namespace
