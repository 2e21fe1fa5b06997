/*
 * Tests MaxHandler, which turns one handler word from a material's user text into exactly one
 * model property. A word yields a static value of a Standard material's shader colours,
 * highlights, map amounts or UV offsets, or argument-animated keys when a float or Point3 argument
 * controller sits on the parameter. The fixture gives every parameter it reads a distinct value,
 * so each expected number shows which parameter it came from. It also builds a layered diffuse map
 * whose layers 0, 1 and 2 carry the offsets read by DIFFUSE_UV_OFFSET, DECAL_UV_OFFSET and
 * AMBIENT_OCCLUSION_UV_OFFSET. run reduces the single property that handle adds to a Seen record
 * through describe, and failure returns the thrown message after checking that nothing was added.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/key_control.h"
#include "host/scene.h"
#include "host/std_mat.h"
#include "host/texmap.h"
#include "kx/exception.h"
#include "materials/max_handler.h"
#include "properties.h"
#include "support/test_kivrel.h"
#include "support/user_text_fixture.h"

namespace {

// Class id of the layered texmap built in SetUp and of the stand-alone map in
// DiffuseSlotWithoutABitmapGivesZeroOffsets.
constexpr Class_ID kLayeredMap{0x280, 0};
// Host time of one second. Keys set at kSecond come back from the handler with time 1, so the
// expected key rows give times in seconds.
constexpr TimeValue kSecond = 4800;

// The property's class and its static value or, animated, its argument and keys (time, then the components).
struct Seen {
    // What getClassName returned, e.g. model::Property<float> for a static float or
    // model::AnimatedProperty<osg::Vec3f> for an animated colour.
    std::string className;
    // Components of a static property; stays empty for an animated one.
    std::vector<float> value;
    // Left at model::kNoArgument unless read found an animated property.
    std::uint32_t argument = model::kNoArgument;
    // One row per key: time, then each value component, e.g. {0, 1, 2, 3} for a Point3 key (1, 2,
    // 3) at time 0.
    std::vector<std::vector<double>> keys;
};

// Copies the num_components entries of a vector type such as osg::Vec3f into floats. The float
// overload below turns a scalar into a one-element list, so read treats scalars and vectors alike.
template <class V>
std::vector<float> components(const V& v) {
    std::vector<float> out;
    for (int i = 0; i < V::num_components; ++i)
        out.push_back(v[i]);
    return out;
}
std::vector<float> components(float v) { return {v}; }

// Fills seen only if the property's dynamic type is P, and returns whether it was. Animated types
// are told apart at compile time by having a keys member: they fill argument and keys, while
// static types fill value.
template <class P>
bool read(const model::IProperty& property, Seen& seen) {
    const auto* typed = dynamic_cast<const P*>(&property);
    if (!typed)
        return false;
    // The requires-expression is true only for types with a keys member, so the animated branch is
    // not compiled for static property types, which have no argument or keys.
    if constexpr (requires { typed->keys; }) {
        seen.argument = typed->argument;
        for (const auto& key : typed->keys) {
            // The key time comes first, widened to double, so each row compares directly with the
            // expected Keys literals.
            std::vector<double> row{key.time};
            for (float c : components(key.value))
                row.push_back(c);
            seen.keys.push_back(row);
        }
    } else {
        seen.value = components(typed->value);
    }
    return true;
}

// Tries the three static and three animated property types in turn; || stops at the first cast
// that succeeds. A property of any other type keeps only its class name, so its value checks fail
// visibly.
Seen describe(const model::IProperty& property) {
    Seen seen{property.getClassName()};
    read<model::FloatProperty>(property, seen) || read<model::Vec2fProperty>(property, seen) ||
        read<model::Vec3fProperty>(property, seen) || read<model::AnimatedFloatProperty>(property, seen) ||
        read<model::AnimatedVec2fProperty>(property, seen) || read<model::AnimatedVec3fProperty>(property, seen);
    return seen;
}

// Fixture over a Standard material named Paint. Its ambient, diffuse, specular level, glossiness,
// self-illumination and map amounts all differ, so a word read from the wrong parameter gives a
// wrong number.
class MaxHandlerTest : public UserTextTest {
protected:
    void SetUp() override {
        UserTextTest::SetUp();
        paint_->SetName(u"Paint");
        paint_->SetAmbient(Color(0.1f, 0.2f, 0.3f), 0);
        paint_->SetDiffuse(Color(0.4f, 0.5f, 0.6f), 0);
        Shader* shader = paint_->GetShader();
        shader->SetSpecularLevel(0.7f, 0);
        shader->SetGlossiness(0.8f, 0);
        shader->SetSelfIllumClr(Color(0.9f, 1.0f, 0.5f), 0);
        // Map amount slot i holds i / 100. Slot 1 gives the 0.01 expected for
        // DIFFUSE_COLOR_AMOUNT, up to slot 11 giving 0.11 for DISPLACEMENT_AMOUNT.
        for (int i = 0; i < STD_MAP_SLOTS; ++i)
            paint_->GetParamBlock(0)->SetValue(StdMat2::map_amounts, 0, float(i) / 100, i);
        // Layers 0, 1 and 2 at the layered map's sub-maps 0, 2 and 4.
        auto* layered = scene_.own(std::make_unique<Texmap>(kLayeredMap));
        // Layer n gets offsets (0.1 + 0.2n, 0.2 + 0.2n): (0.1, 0.2) for layer 0, (0.3, 0.4) for
        // layer 1 and (0.5, 0.6) for layer 2.
        for (int layer = 0; layer < 3; ++layer) {
            layers_[layer] = bitmap();
            layers_[layer]->GetTheUVGen()->SetUOffs(0.1f + 0.2f * layer, 0);
            layers_[layer]->GetTheUVGen()->SetVOffs(0.2f + 0.2f * layer, 0);
            layered->AddSubTexmapSlot(u"Layer", layers_[layer]);
            layered->AddSubTexmapSlot(u"Mask", bitmap());
        }
        // Sub-texmap slot 1 holds the layered map. DiffuseSlotWithoutABitmapGivesZeroOffsets
        // replaces this slot or switches it off to change what DIFFUSE_UV_OFFSET reads.
        paint_->SetSubTexmap(1, layered);
    }

    // The scene owns each bitmap, so tests hold only raw pointers and never delete them.
    BitmapTex* bitmap() { return scene_.own(std::make_unique<BitmapTex>()); }
    // A new float (or Point3) argument controller on the keys, owned by the parameter it is hung on.
    static TestKivrel* kivrel(Class_ID cid, int argument, Control* keys) {
        // The Point3 controller class gets a Point3 zero as its own value; any other class gets a
        // float zero.
        if (cid == KIVREL_POINT3_CLASS_ID)
            return new TestKivrel(cid, {{argument, keys}}, Point3(0, 0, 0));
        return new TestKivrel(cid, {{argument, keys}}, 0.0f);
    }
    // Puts a float argument controller over keys on the U or V offset of one layer's UV generator;
    // offset selects which.
    void animateOffset(int layer, ParamID offset, int argument, Control* keys) {
        layers_[layer]->GetTheUVGen()->GetParamBlock(0)->SetController(offset, 0,
                                                                        kivrel(KIVREL_FLOAT_CLASS_ID, argument, keys));
    }

    // Runs one word under field (default u) and expects exactly one property. When none was added
    // it returns an empty Seen instead of indexing an empty list, so the caller's own checks fail.
    Seen run(Mtl* material, const std::string& word, const std::string& field = "u") {
        model::PropertyList list;
        MaxHandler handler(list, material);
        handler.handle(field, {word});
        EXPECT_EQ(list.size(), 1u);
        return list.empty() ? Seen{} : describe(*list[0]);
    }
    // Returns the message of the kx::ExtException that handle throws, after checking that the list
    // stayed empty. If nothing is thrown it returns 'no exception', so a missing throw shows up as
    // a message mismatch.
    std::string failure(Mtl* material, lu::ValueList values, const std::string& field = "u") {
        model::PropertyList list;
        MaxHandler handler(list, material);
        try {
            handler.handle(field, values);
        } catch (const kx::ExtException& e) {
            EXPECT_TRUE(list.empty());
            return e.what();
        }
        return "no exception";
    }

    // Key sources for the argument controllers. They are fixture members because the controllers
    // are handed their addresses and read them during each run.
    hoststub::LinearFloatControl floatKeys_;
    hoststub::LinearFloatControl otherKeys_;
    hoststub::BezierPoint3Control point3Keys_;
    hoststub::Scene scene_;
    // Relies on member order: scene_ is declared above, so it is built before this initializer
    // asks it for the material.
    StdMat2* paint_ = static_cast<StdMat2*>(scene_.create_material(u"Paint"));
    // Filled in SetUp with the bitmaps at the layered map's layer slots.
    BitmapTex* layers_[3] = {};
};

// accepts compares the word alone, case-sensitively, and ignores the field. A lowercase word, a
// near spelling and the type name 'float' are all refused.
TEST_F(MaxHandlerTest, AcceptsTheHandlerWordsExactlyWhateverTheField) {
    model::PropertyList list;
    MaxHandler handler(list, paint_);
    EXPECT_TRUE(handler.accepts("anything", "DIFFUSE_COLOR"));
    EXPECT_TRUE(handler.accepts("", "FILTER_COLOR_AMOUMT"));
    EXPECT_FALSE(handler.accepts("DIFFUSE_COLOR", "diffuse_color"));
    EXPECT_FALSE(handler.accepts("x", "FILTER_COLOR_AMOUNT"));
    EXPECT_FALSE(handler.accepts("x", "float"));
}

// Every word read as a static value. The field is 'field' rather than the default u, so the
// results do not depend on the field name.
TEST_F(MaxHandlerTest, StaticValuesOfEveryWord) {
    struct Case {
        const char* word;
        const char* className;
        std::vector<float> value;
    };
    const Case cases[] = {
        {"AMBIENT_COLOR", "model::Property<osg::Vec3f>", {0.1f, 0.2f, 0.3f}},
        {"DIFFUSE_COLOR", "model::Property<osg::Vec3f>", {0.4f, 0.5f, 0.6f}},
        {"SPECULAR_LEVEL", "model::Property<float>", {0.7f}},
        {"GLOSSINESS", "model::Property<float>", {0.8f}},
        {"SELF_ILLUMINATION_COLOR", "model::Property<osg::Vec3f>", {0.9f, 1.0f, 0.5f}},
        {"DIFFUSE_COLOR_AMOUNT", "model::Property<float>", {0.01f}},
        {"SPECULAR_COLOR_AMOUNT", "model::Property<float>", {0.02f}},
        {"SPECULAR_LEVEL_AMOUNT", "model::Property<float>", {0.03f}},
        {"GLOSSINESS_AMOUNT", "model::Property<float>", {0.04f}},
        {"SELF_ILLUMINATION_AMOUNT", "model::Property<float>", {0.05f}},
        {"OPACITY_AMOUNT", "model::Property<float>", {0.06f}},
        {"FILTER_COLOR_AMOUMT", "model::Property<float>", {0.07f}},
        {"BUMP_AMOUNT", "model::Property<float>", {0.08f}},
        {"REFLECTION_AMOUNT", "model::Property<float>", {0.09f}},
        {"REFRACTION_AMOUNT", "model::Property<float>", {0.10f}},
        {"DISPLACEMENT_AMOUNT", "model::Property<float>", {0.11f}},
        // Static offsets keep their sign.
        {"DECAL_UV_OFFSET", "model::Property<osg::Vec2f>", {0.3f, 0.4f}},
        {"DIFFUSE_UV_OFFSET", "model::Property<osg::Vec2f>", {0.1f, 0.2f}},
        {"AMBIENT_OCCLUSION_UV_OFFSET", "model::Property<osg::Vec2f>", {0.5f, 0.6f}},
    };
    for (const Case& c : cases) {
        const Seen seen = run(paint_, c.word, "field");
        EXPECT_EQ(seen.className, c.className) << c.word;
        // Pointwise FloatEq allows float rounding, e.g. slot 11's amount computed as float(11) /
        // 100.
        EXPECT_THAT(seen.value, ::testing::Pointwise(::testing::FloatEq(), c.value)) << c.word;
    }
}

// Specular level and glossiness below 1e-6 come out as 0.0001, including zero and negative values.
// 1e-6 itself passes unchanged, so only values strictly below it are raised.
TEST_F(MaxHandlerTest, HighlightsUnderTheMinimumBecomeTheFloor) {
    const std::pair<float, float> cases[] = {{0.0f, 0.0001f}, {-2.0f, 0.0001f}, {9e-7f, 0.0001f}, {1e-6f, 1e-6f}};
    for (const auto& [stored, written] : cases) {
        paint_->GetShader()->SetSpecularLevel(stored, 0);
        paint_->GetShader()->SetGlossiness(stored, 0);
        EXPECT_EQ(run(paint_, "SPECULAR_LEVEL").value, std::vector<float>{written}) << stored;
        EXPECT_EQ(run(paint_, "GLOSSINESS").value, std::vector<float>{written}) << stored;
    }
}

// Every non-offset word animated through an argument controller. The colours take Point3 keys and
// the other words take float keys.
TEST_F(MaxHandlerTest, ArgumentAnimatedValuesOfEveryWord) {
    floatKeys_.SetKey(0, 0.0f);
    floatKeys_.SetKey(kSecond, 2.0f);
    point3Keys_.SetKey(0, Point3(1, 2, 3));
    IParamBlock2* shader = paint_->GetShader()->GetParamBlock(0);
    // Argument 10 + parameter id for the shader's values, 20 + table index for the amounts.
    for (ParamID id : {Shader::shader_ambient, Shader::shader_diffuse, Shader::shader_self_illum})
        shader->SetController(id, 0, kivrel(KIVREL_POINT3_CLASS_ID, 10 + id, &point3Keys_));
    for (ParamID id : {Shader::shader_specular_level, Shader::shader_glossiness})
        shader->SetController(id, 0, kivrel(KIVREL_FLOAT_CLASS_ID, 10 + id, &floatKeys_));
    for (int i = 0; i < STD_MAP_SLOTS; ++i)
        paint_->GetParamBlock(0)->SetController(StdMat2::map_amounts, i,
                                                kivrel(KIVREL_FLOAT_CLASS_ID, 20 + i, &floatKeys_));

    using Keys = std::vector<std::vector<double>>;
    // The single Point3 key: (1, 2, 3) at time 0.
    const Keys colourKeys = {{0, 1, 2, 3}};
    // Float keys 0 at 0 s and 2 at 1 s (kSecond).
    const Keys floatKeys = {{0, 0}, {1, 2}};
    struct Case {
        const char* word;
        const char* className;
        std::uint32_t argument;
        const Keys& keys;
    };
    // The expected arguments follow from the ids set above. Shader parameters give 10 to 14; the
    // amounts give 21 to 31, i.e. slots 1 to 11, so no word reads slot 0.
    const Case cases[] = {
        {"AMBIENT_COLOR", "model::AnimatedProperty<osg::Vec3f>", 10, colourKeys},
        {"DIFFUSE_COLOR", "model::AnimatedProperty<osg::Vec3f>", 11, colourKeys},
        {"SPECULAR_LEVEL", "model::AnimatedProperty<float>", 12, floatKeys},
        {"GLOSSINESS", "model::AnimatedProperty<float>", 13, floatKeys},
        {"SELF_ILLUMINATION_COLOR", "model::AnimatedProperty<osg::Vec3f>", 14, colourKeys},
        {"DIFFUSE_COLOR_AMOUNT", "model::AnimatedProperty<float>", 21, floatKeys},
        {"SPECULAR_COLOR_AMOUNT", "model::AnimatedProperty<float>", 22, floatKeys},
        {"SPECULAR_LEVEL_AMOUNT", "model::AnimatedProperty<float>", 23, floatKeys},
        {"GLOSSINESS_AMOUNT", "model::AnimatedProperty<float>", 24, floatKeys},
        {"SELF_ILLUMINATION_AMOUNT", "model::AnimatedProperty<float>", 25, floatKeys},
        {"OPACITY_AMOUNT", "model::AnimatedProperty<float>", 26, floatKeys},
        {"FILTER_COLOR_AMOUMT", "model::AnimatedProperty<float>", 27, floatKeys},
        {"BUMP_AMOUNT", "model::AnimatedProperty<float>", 28, floatKeys},
        {"REFLECTION_AMOUNT", "model::AnimatedProperty<float>", 29, floatKeys},
        {"REFRACTION_AMOUNT", "model::AnimatedProperty<float>", 30, floatKeys},
        {"DISPLACEMENT_AMOUNT", "model::AnimatedProperty<float>", 31, floatKeys},
    };
    for (const Case& c : cases) {
        const Seen seen = run(paint_, c.word);
        EXPECT_EQ(seen.className, c.className) << c.word;
        EXPECT_EQ(seen.argument, c.argument) << c.word;
        EXPECT_EQ(seen.keys, c.keys) << c.word;
    }
}

// Three controllers that must not make a value animated. Diffuse gets a float controller where a
// colour is expected, glossiness gets a Point3 controller where a float is expected, and amount
// slot 6 gets keys with no key set.
TEST_F(MaxHandlerTest, ControllersOfAnotherKindOrWithoutKeysLeaveValuesStatic) {
    IParamBlock2* shader = paint_->GetShader()->GetParamBlock(0);
    shader->SetController(Shader::shader_diffuse, 0, kivrel(KIVREL_FLOAT_CLASS_ID, 1, &floatKeys_));
    floatKeys_.SetKey(0, 1.0f);
    shader->SetController(Shader::shader_glossiness, 0, kivrel(KIVREL_POINT3_CLASS_ID, 1, &point3Keys_));
    paint_->GetParamBlock(0)->SetController(StdMat2::map_amounts, 6, kivrel(KIVREL_FLOAT_CLASS_ID, 1, &otherKeys_));
    EXPECT_EQ(run(paint_, "DIFFUSE_COLOR").className, "model::Property<osg::Vec3f>");
    EXPECT_EQ(run(paint_, "GLOSSINESS").className, "model::Property<float>");
    // Slot 6 still gives its static 6 / 100.
    EXPECT_EQ(run(paint_, "OPACITY_AMOUNT").value, std::vector<float>{0.06f});
}

// Animated UV offsets: U is negated in every key, while static offsets keep their sign (see
// StaticValuesOfEveryWord). floatKeys_ goes from 0 at 0 s to 1 at 1 s, and otherKeys_ from 2 at
// 0.5 s to 4 at 1 s.
TEST_F(MaxHandlerTest, AnimatedUvOffsetsNegateUAndSampleTheOtherOffset) {
    using Keys = std::vector<std::vector<double>>;
    floatKeys_.SetKey(0, 0.0f);
    floatKeys_.SetKey(kSecond, 1.0f);
    otherKeys_.SetKey(kSecond / 2, 2.0f);
    otherKeys_.SetKey(kSecond, 4.0f);

    // Layer 0: only V animated; U's static 0.1 is negated in every key.
    animateOffset(0, StdUVGen::v_offset, 7, &otherKeys_);
    Seen diffuse = run(paint_, "DIFFUSE_UV_OFFSET");
    EXPECT_EQ(diffuse.className, "model::AnimatedProperty<osg::Vec2f>");
    EXPECT_EQ(diffuse.argument, 7u);
    // V's keys at 0.5 s and 1 s each become a row (time, -0.1, v).
    EXPECT_EQ(diffuse.keys, (Keys{{0.5, -0.1f, 2}, {1, -0.1f, 4}}));

    // Layer 1: only U animated; V keeps its static 0.4.
    animateOffset(1, StdUVGen::u_offset, 2, &floatKeys_);
    Seen decal = run(paint_, "DECAL_UV_OFFSET");
    EXPECT_EQ(decal.argument, 2u);
    // U's keys 0 and 1 negate to 0 and -1. Their times 0 and 1 make the rows.
    EXPECT_EQ(decal.keys, (Keys{{0, 0, 0.4f}, {1, -1, 0.4f}}));

    // Layer 2: both on one argument; each side sampled at the other's key times (clamped before V's first key).
    animateOffset(2, StdUVGen::u_offset, 9, &floatKeys_);
    animateOffset(2, StdUVGen::v_offset, 9, &otherKeys_);
    Seen occlusion = run(paint_, "AMBIENT_OCCLUSION_UV_OFFSET");
    EXPECT_EQ(occlusion.argument, 9u);
    // Both keys' times appear. U sampled at 0.5 s is 0.5, negated to -0.5. V sampled at 0 s is
    // held at its first key's value 2, and at 1 s U gives -1 and V gives 4.
    EXPECT_EQ(occlusion.keys, (Keys{{0, 0, 2}, {0.5, -0.5, 2}, {1, -1, 4}}));
}

// A diffuse map that is not a bitmap, or a bitmap in a slot switched off, gives offsets (0, 0) and
// no exception.
TEST_F(MaxHandlerTest, DiffuseSlotWithoutABitmapGivesZeroOffsets) {
    auto* other = scene_.own(std::make_unique<Texmap>(kLayeredMap));
    paint_->SetSubTexmap(1, other);
    EXPECT_EQ(run(paint_, "DIFFUSE_UV_OFFSET").value, (std::vector<float>{0, 0}));
    paint_->SetSubTexmapOn(1, false);
    paint_->SetSubTexmap(1, layers_[0]);
    EXPECT_EQ(run(paint_, "DIFFUSE_UV_OFFSET").value, (std::vector<float>{0, 0}));
}

// Every message the handler throws.
TEST_F(MaxHandlerTest, EveryFailureMessage) {
    // A material of class id (3, 0). The expected messages show the handler finds none of the
    // shader parameters on it, while the map amount word fails on the material itself.
    Mtl* bare = scene_.create_material(u"Bare", Class_ID(3, 0));
    // Claims the Standard class and has its parameters, but is not a Standard material.
    Mtl* impostor = scene_.own(std::make_unique<Mtl>(STANDARD_MTL_CLASS_ID));
    impostor->SetName(u"Impostor");
    // The shader sub-anim supplies the colour parameters, so AMBIENT_COLOR succeeds at the end of
    // this test. SPECULAR_LEVEL and SELF_ILLUMINATION_COLOR still fail because they need the
    // shader of a real Standard material.
    impostor->AddSubAnim(u"Shader Basic Parameters", scene_.own(std::make_unique<Shader>()));
    floatKeys_.SetKey(0, 0.0f);
    otherKeys_.SetKey(0, 1.0f);
    // Layer 0's U and V animated on arguments 1 and 2 give DIFFUSE_UV_OFFSET two different
    // handles, which it rejects.
    animateOffset(0, StdUVGen::u_offset, 1, &floatKeys_);
    animateOffset(0, StdUVGen::v_offset, 2, &otherKeys_);

    struct Case {
        Mtl* material;
        lu::ValueList values;
        const char* message;
    };
    // A handler word takes no further values, so GLOSSINESS followed by '1' fails on the count.
    // The OPACITY_AMOUNT message names the field u that failure passes by default.
    const Case cases[] = {
        {paint_, {"GLOSSINESS", "1"}, "Wrong arguments number in 'GLOSSINESS'."},
        {bare, {"OPACITY_AMOUNT"}, "Can't set uniform 'u' from material 'Bare'."},
        {bare, {"AMBIENT_COLOR"}, "Can't get parameter Shader Basic Parameters->Ambient Color."},
        {bare, {"DIFFUSE_COLOR"}, "Can't get parameter Shader Basic Parameters->Diffuse Color."},
        {bare, {"SPECULAR_LEVEL"}, "Can't get parameter Shader Basic Parameters->Specular Level."},
        {bare, {"GLOSSINESS"}, "Can't get parameter Shader Basic Parameters->Glossiness."},
        {bare, {"SELF_ILLUMINATION_COLOR"}, "Can't get parameter Shader Basic Parameters->Self-Illum Color."},
        {impostor, {"SPECULAR_LEVEL"}, "Can't get shader from material 'Impostor'."},
        {impostor, {"SELF_ILLUMINATION_COLOR"}, "Can't get shader from material 'Impostor'."},
        {paint_, {"DIFFUSE_UV_OFFSET"}, "Animated u and v offsets must have the same handle."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.material, c.values), c.message) << c.values[0];
    // The impostor's colours come from the material itself, which every material answers.
    EXPECT_EQ(run(impostor, "AMBIENT_COLOR").className, "model::Property<osg::Vec3f>");
}

}  // namespace
