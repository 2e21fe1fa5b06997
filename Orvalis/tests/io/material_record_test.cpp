/*
 * Checks the material record the writer emits. Each test builds one render node on ModelFixture,
 * writes and parses the model with test::writeAndRead, and compares the fields of the resulting
 * uvk_test::Material. Every material carries the ten sections of kAlwaysKeys in that order, and
 * BILLBOARD and DECAL are appended and counted only when set. Further cases pin the bit packing of
 * the shadow flags, texture slot order, lower-cased names sharing one string-table entry, the
 * split of uniforms by animation, materials shared between nodes and the refusal of a material
 * that is not a properties set.
 */
#include <gtest/gtest.h>

#include "writer_fixture.h"

namespace {

using test::make;
using test::ModelFixture;

// The material of a single render node, written and read back.
uvk_test::Material writeMaterial(const kx::Ptr<model::PropertiesSet>& material) {
    // A fresh fixture per call keeps the materials of earlier calls out of the file.
    ModelFixture m;
    m.addRenderNode("r", material);
    const uvk_test::File file = test::writeAndRead(*m.root);
    // Throwing here lets callers index materials[0] without a separate size check.
    if (file.root.materials.size() != 1)
        throw std::runtime_error("not one material");
    return file.root.materials[0];
}

// The order matters because tests compare the whole key vector, not just its contents.
const std::vector<std::string> kAlwaysKeys{"BLENDING",      "DEPTH_BIAS", "VERTEX_FORMAT", "TEXTURE_COORDINATES_CHANNELS",
                                           "MATERIAL_NAME", "NAME",       "SHADOWS",       "TEXTURES",
                                           "UNIFORMS",      "ANIMATED_UNIFORMS"};

TEST(MaterialRecord, FreshMaterialWritesTenDefaultSections) {
    const uvk_test::Material read = writeMaterial(test::makeMaterial("fresh"));
    EXPECT_EQ(read.sectionCount, 10u);
    EXPECT_EQ(read.keys, kAlwaysKeys);
    EXPECT_EQ(read.blending, 0);
    EXPECT_EQ(read.depthBias, 0u);
    EXPECT_EQ(read.vertexFormat, (std::array<std::uint8_t, 27>{}));
    // None of the 13 texture-coordinate channels is set on a fresh material, and each reads back
    // as 0xFFFFFFFF.
    std::array<std::uint32_t, 13> unused;
    unused.fill(0xFFFFFFFFu);
    EXPECT_EQ(read.channels, unused);
    EXPECT_EQ(read.materialName, "");
    EXPECT_EQ(read.name, "fresh");
    // A fresh material reads back with shadows equal to 1, the same value the ShadowFlags case
    // with caster on and only-caster off produces.
    EXPECT_EQ(read.shadows, 1);
    EXPECT_TRUE(read.textures.empty());
    EXPECT_TRUE(read.uniforms.empty());
    EXPECT_TRUE(read.animatedUniforms.empty());
    EXPECT_FALSE(read.billboard);
    EXPECT_FALSE(read.decal);
}

TEST(MaterialRecord, FieldsAsHeld) {
    auto material = test::makeMaterial();
    material->blending = 0x102;  // the low byte is stored
    material->depthBias = 7;     // stored as 1
    material->vertexFormat[model::Normal0] = 3;
    material->vertexFormat[model::Color2] = 4;
    material->textureChannels[12] = 2;
    material->setMaterialName("shader_a");
    const uvk_test::Material read = writeMaterial(material);
    EXPECT_EQ(read.blending, 2);
    EXPECT_EQ(read.depthBias, 1u);
    // Normal0 lands at byte 1 and Color2 at byte 26 of the 27-byte vertex format array.
    EXPECT_EQ(read.vertexFormat[1], 3);
    EXPECT_EQ(read.vertexFormat[26], 4);
    EXPECT_EQ(read.channels[12], 2u);
    EXPECT_EQ(read.materialName, "shader_a");
}

TEST(MaterialRecord, ShadowFlags) {
    struct Case {
        std::uint8_t caster, only, expected;
    };
    // The caster flag gives bit value 1 and the only-caster flag gives 4, so caster 1 with only 1
    // packs into 5.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{0, 1, 4}, Case{1, 1, 5}}) {
        auto material = test::makeMaterial();
        material->shadowCaster = c.caster;
        material->onlyShadowCaster = c.only;
        EXPECT_EQ(writeMaterial(material).shadows, c.expected) << int(c.caster) << int(c.only);
    }
}

TEST(MaterialRecord, OptionalSectionsFollowTheOthersAndAreCounted) {
    struct Case {
        std::uint8_t billboard, decal;
        std::vector<std::string> extraKeys;
    };
    // A decal of 3 or 9 adds only DECAL, and a set billboard adds BILLBOARD before it, so the key
    // count comes to 11 or 12.
    for (const Case& c : {Case{0, 3, {"DECAL"}}, Case{1, 0, {"BILLBOARD"}}, Case{1, 9, {"BILLBOARD", "DECAL"}}}) {
        auto material = test::makeMaterial();
        material->billboard = c.billboard;
        material->billboardValue1 = 0x203;
        material->decal = c.decal;
        const uvk_test::Material read = writeMaterial(material);
        std::vector<std::string> keys = kAlwaysKeys;
        keys.insert(keys.end(), c.extraKeys.begin(), c.extraKeys.end());
        EXPECT_EQ(read.keys, keys);
        // The section count in the record must equal the number of keys actually written,
        // including the optional ones.
        EXPECT_EQ(read.sectionCount, keys.size());
        if (c.billboard) {
            // With billboardValue1 set to 0x203, the two billboard bytes read back as {3, 6}.
            EXPECT_EQ(read.billboard, (std::array<std::uint8_t, 2>{3, 6}));
        }
        if (c.decal) {
            EXPECT_EQ(read.decal, c.decal);
        }
    }
}

TEST(MaterialRecord, TexturesInSlotOrderWithLowerCaseNames) {
    auto material = test::makeMaterial();
    // Slots are filled in the order 18, 0, 4, but the record lists them sorted as 0, 4, 18.
    material->getTexture(18).name = "Mask.DDS";
    material->getTexture(0).name = "Diffuse.DDS";
    material->getTexture(4).name = "diffuse.dds";  // the same text once lowered: one table entry
    model::Texture& t = material->getTexture(0);
    t.addressU = 4;
    t.addressV = 3;
    t.extra1 = 11;
    t.extra2 = 12;
    // extra3 is written as the texture's parameter, and extra1 and extra2 are written as
    // parameter5 and parameter6.
    t.extra3 = 5;
    t.matrix[12] = 0.5f;

    ModelFixture m;
    m.addRenderNode("r", material);
    const uvk_test::File file = test::writeAndRead(*m.root);
    const auto& textures = file.root.materials[0].textures;
    ASSERT_EQ(textures.size(), 3u);
    EXPECT_EQ(textures[0].first, 0u);
    EXPECT_EQ(textures[1].first, 4u);
    EXPECT_EQ(textures[2].first, 18u);
    EXPECT_EQ(textures[0].second.name, "diffuse.dds");
    EXPECT_EQ(textures[1].second.name, "diffuse.dds");
    EXPECT_EQ(textures[2].second.name, "mask.dds");
    const uvk_test::Texture& first = textures[0].second;
    EXPECT_EQ(first.parameter, 5u);
    EXPECT_EQ(first.addressU, 4u);
    EXPECT_EQ(first.addressV, 3u);
    EXPECT_EQ(first.parameter5, 11u);
    EXPECT_EQ(first.parameter6, 12u);
    EXPECT_EQ(first.matrix[12], 0.5f);
    // Only entry 12 of the matrix was changed, yet entry 15 reads 1.0, so the rest of the written
    // matrix comes from the texture's own default.
    EXPECT_EQ(first.matrix[15], 1.0f);
    // A texture whose extra3 was never set writes 0xFFFFFFFF as its parameter.
    EXPECT_EQ(textures[1].second.parameter, 0xFFFFFFFFu);
    // Two slots use "diffuse.dds" once lowered, yet the string table stores it only once.
    EXPECT_EQ(std::count(file.strings.begin(), file.strings.end(), "diffuse.dds"), 1);
    EXPECT_EQ(material->getTexture(0).name, "Diffuse.DDS");  // the material keeps its own text
}

TEST(MaterialRecord, MetalRoughnessMapDropsTheSpecularOne) {
    struct Case {
        bool specular, metalRoughness;
        std::vector<std::uint32_t> written;
    };
    // Slot 13 is the metal-roughness map and slot 2 the specular one. When both are named, only 13
    // is written, and when either is named alone, it is written.
    for (const Case& c : {Case{true, true, {13}}, Case{true, false, {2}}, Case{false, true, {13}}}) {
        auto material = test::makeMaterial();
        if (c.specular)
            material->getTexture(2).name = "spec.dds";
        if (c.metalRoughness)
            material->getTexture(13).name = "mr.dds";
        std::vector<std::uint32_t> slots;
        for (const auto& [slot, texture] : writeMaterial(material).textures)
            slots.push_back(slot);
        EXPECT_EQ(slots, c.written);
        // Writing clears slot 2 on the material object itself whenever slot 13 is named, so the
        // drop is not limited to the output.
        EXPECT_EQ(material->getTexture(2).isSet(), c.specular && !c.metalRoughness);
        // The slot stays empty for later writes.
        if (c.specular && c.metalRoughness) {
            EXPECT_EQ(writeMaterial(material).textures.size(), 1u);
        }
    }
}

// Uniforms that carry an argument, the plain ArgumentProperty and the animated float, go to
// ANIMATED_UNIFORMS, and the rest go to UNIFORMS. Each list keeps the relative order of the source
// list.
TEST(MaterialRecord, UniformsSplitByAnimationInListOrder) {
    auto material = test::makeMaterial();
    auto& uniforms = material->getUniforms();
    auto argument = make<model::ArgumentProperty>();
    argument->name = "damage";
    argument->argument = 3;
    auto animated = make<model::AnimatedFloatProperty>();
    animated->name = "glow";
    animated->argument = 1;
    animated->keys = {{0.0, 1.0f}};
    uniforms.push_back(argument);
    uniforms.push_back(test::makeProperty<model::FloatProperty>("gloss", 0.5f));
    uniforms.push_back(animated);
    uniforms.push_back(test::makeProperty<model::Vec4fProperty>("tint", osg::Vec4f(1, 0, 0, 1)));

    const uvk_test::Material read = writeMaterial(material);
    ASSERT_EQ(read.uniforms.size(), 2u);
    EXPECT_EQ(read.uniforms[0].name, "gloss");
    EXPECT_EQ(read.uniforms[1].name, "tint");
    EXPECT_EQ(read.uniforms[1].floats, (std::vector<float>{1, 0, 0, 1}));
    ASSERT_EQ(read.animatedUniforms.size(), 2u);
    EXPECT_EQ(read.animatedUniforms[0].className, "model::ArgumentProperty");
    // The argument of an ArgumentProperty travels as an unsigned value: 3 reads back as 3.
    EXPECT_EQ(read.animatedUniforms[0].uint, 3u);
    EXPECT_EQ(read.animatedUniforms[1].name, "glow");
}

// Materials are numbered by first use. b is met at r1 and becomes 0, a is met at r2 and becomes 1,
// and r3 points back at 0.
TEST(MaterialRecord, SharedMaterialWrittenOnceAndReferencedByPlace) {
    ModelFixture m;
    auto a = test::makeMaterial("a");
    auto b = test::makeMaterial("b");
    m.addRenderNode("r1", b);
    m.addRenderNode("r2", a);
    m.addRenderNode("r3", b);
    const uvk_test::File file = test::writeAndRead(*m.root);
    ASSERT_EQ(file.root.materials.size(), 2u);
    EXPECT_EQ(file.root.materials[0].name, "b");
    EXPECT_EQ(file.root.materials[1].name, "a");
    std::vector<std::uint32_t> used;
    for (const auto& node : file.group("RENDER_NODES")->nodes)
        used.push_back(*node.material);
    EXPECT_EQ(used, (std::vector<std::uint32_t>{0, 1, 0}));
    // The second material reuses the keys of the first.
    EXPECT_EQ(std::count(file.strings.begin(), file.strings.end(), "BLENDING"), 1);
}

// A single material argument of 6 yields a handle count of 7 in the root record.
TEST(MaterialRecord, HandlesCountMaterialArguments) {
    ModelFixture m;
    auto material = test::makeMaterial();
    auto argument = make<model::ArgumentProperty>();
    argument->name = "damage";
    argument->argument = 6;
    material->getUniforms().push_back(argument);
    m.addRenderNode("r", material);
    EXPECT_EQ(test::writeAndRead(*m.root).root.handles, 7u);
}

// A plain BaseMaterial is not a properties set, so writing stops with an ExtException that names
// the material.
TEST(MaterialRecord, BareBaseMaterialIsRefused) {
    ModelFixture m;
    kx::Ptr<model::BaseMaterial> bare(new model::BaseMaterial());
    bare->setName("bare");
    m.addRenderNode("r", bare);
    EXPECT_EQ(test::writeError<kx::ExtException>(*m.root), "Material of the model isn't a properties set: bare.");
}

}  // namespace
