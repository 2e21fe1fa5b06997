/*
 * Tests for materials (PropertiesSet), their texture slots and channel tables, and the vertex
 * format: default values, which fields equality compares and with what tolerance, what copying and
 * assignment carry over, the exact binary records they write, and how channel sets are compacted
 * and then remapped across materials. Most tests build plain stack objects, so reference counts
 * start at zero unless a kx::Ptr holds the object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "class_registry.h"
#include "material.h"
#include "test_streams.h"

namespace {

using model::PropertiesSet;
using model::Texture;
using model::TextureChannels;

// A 4x4 identity laid out as 16 floats, with ones at indices 0, 5, 10 and 15; the record test also
// writes the matrix in this order.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void expectIdentity(const Texture& texture) {
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(texture.matrix[i], kIdentity[i]) << i;
}

// A fresh material has 13 channel entries, all 0xFFFFFFFF (unset), an empty vertex format and 19
// texture slots. Every slot is unset, with address modes 2 and an identity matrix.
TEST(Material, DefaultsOfMaterialTexturesAndChannels) {
    PropertiesSet material;
    EXPECT_EQ(material.shadowCaster, 1);
    EXPECT_EQ(material.onlyShadowCaster, 0);
    EXPECT_EQ(material.depthBias, 0);
    EXPECT_EQ(material.culling, 1);
    EXPECT_EQ(material.blending, 0u);
    EXPECT_EQ(material.billboardValue1, 0u);
    EXPECT_EQ(material.billboardValue2, 6u);
    EXPECT_EQ(material.ref_count(), 0u);
    for (uint32_t k = 0; k < 13; ++k)
        EXPECT_EQ(material.textureChannels[k], 0xFFFFFFFFu);
    EXPECT_EQ(material.vertexFormat.getVertexSize(), 0u);
    for (uint32_t slot = 0; slot < 19; ++slot) {
        const Texture& t = material.getTexture(slot);
        EXPECT_FALSE(t.isSet());
        EXPECT_EQ(t.addressU, 2u);
        EXPECT_EQ(t.addressV, 2u);
        EXPECT_EQ(t.extra1, 10u);
        EXPECT_EQ(t.extra2, 6u);
        EXPECT_EQ(t.extra3, 0xFFFFFFFFu);
        expectIdentity(t);
    }
}

// Culling is left out of equality, and so are the fields of a slot with no texture set. Once slot
// 4 has a name on one side only, the materials differ in both directions; they are equal again
// when the other side matches both its name and address mode.
TEST(Material, EqualityIgnoresCullingAndUnusedSlots) {
    PropertiesSet a, b;
    b.setCulling(0);
    b.getTexture(4).addressU = 4;  // slot 4 unused on both sides
    EXPECT_TRUE(a.equals(b));

    b.getTexture(4).name = "rust.dds";
    EXPECT_FALSE(a.equals(b));
    EXPECT_FALSE(b.equals(a));

    a.getTexture(4).name = "rust.dds";
    a.getTexture(4).addressU = 4;
    EXPECT_TRUE(a.equals(b));
}

TEST(Material, EachComparedFieldMakesMaterialsUnequal) {
    // Each lambda changes exactly one compared field on a fresh material, so a failure points to
    // the single field that equality missed.
    const std::function<void(PropertiesSet&)> changes[] = {
        [](PropertiesSet& m) { m.setName("x"); },
        [](PropertiesSet& m) { m.blending = 2; },
        [](PropertiesSet& m) { m.vertexFormat[model::Normal0] = 3; },
        [](PropertiesSet& m) { m.textureChannels[0] = 0; },
        [](PropertiesSet& m) { m.setMaterialName("def_material"); },
        [](PropertiesSet& m) { m.depthBias = 1; },
        [](PropertiesSet& m) { m.shadowCaster = 0; },
        [](PropertiesSet& m) { m.onlyShadowCaster = 1; },
        [](PropertiesSet& m) { m.decal = 1; },
        [](PropertiesSet& m) { m.billboard = 1; },
        [](PropertiesSet& m) { m.billboardValue1 = 1; },
        [](PropertiesSet& m) { m.billboardValue2 = 1; },
        [](PropertiesSet& m) {
            m.getUniforms().push_back(model::ClassRegistry::instance().create<model::FloatProperty>("k", 1.0f));
        },
    };
    int i = 0;
    for (const auto& change : changes) {
        PropertiesSet a, b;
        change(b);
        EXPECT_FALSE(a.equals(b)) << i++;
    }
}

// Uniforms are compared by content as an unordered collection, not by pointer. {p, q} equals
// freshly created {q, p}, but changing q's value from 2 to 2.5 breaks the match.
TEST(Material, UniformsCompareInAnyOrder) {
    auto& registry = model::ClassRegistry::instance();
    PropertiesSet a, b;
    auto p = registry.create<model::FloatProperty>("p", 1.0f);
    auto q = registry.create<model::FloatProperty>("q", 2.0f);
    a.getUniforms() = {p, q};
    b.getUniforms() = {registry.create<model::FloatProperty>("q", 2.0f), registry.create<model::FloatProperty>("p", 1.0f)};
    EXPECT_TRUE(a.equals(b));
    b.getUniforms()[0] = registry.create<model::FloatProperty>("q", 2.5f);
    EXPECT_FALSE(a.equals(b));
}

// Matrix entries compare within 1e-5: a difference of 1e-5 passes and 3e-5 fails. A NaN entry
// never matches, not even when a texture is compared with itself.
TEST(Texture, MatrixToleranceIsOneHundredThousandth) {
    Texture a, b;
    a.name = b.name = "t";
    b.matrix[7] = 1e-5f;
    EXPECT_TRUE(a.equals(b));
    b.matrix[7] = 3e-5f;
    EXPECT_FALSE(a.equals(b));
    b.matrix[7] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(a.equals(b));
    EXPECT_FALSE(b.equals(b));
}

// The copy constructor takes the name and address modes but resets the matrix to identity, so
// matrix[12] = 5 is lost. Assignment copies the name but keeps the target's own matrix: matrix[0]
// stays 3 and matrix[12] stays 0 rather than 5.
TEST(Texture, CopyResetsTheMatrixAndAssignmentKeepsTheTargets) {
    Texture source;
    source.name = "a.dds";
    source.addressV = 4;
    source.matrix[12] = 5.0f;

    Texture copy(source);
    EXPECT_EQ(copy.name, "a.dds");
    EXPECT_EQ(copy.addressV, 4u);
    expectIdentity(copy);

    Texture target;
    target.matrix[0] = 3.0f;
    target = source;
    EXPECT_EQ(target.name, "a.dds");
    EXPECT_EQ(target.matrix[0], 3.0f);
    EXPECT_EQ(target.matrix[12], 0.0f);

    // Self-assignment must leave the name intact.
    target = target;
    EXPECT_EQ(target.name, "a.dds");
}

// The uniform starts at 2 references, one local and one in the source's list. Copying the material
// shares the same pointer, giving 3, while the copy itself starts at 0 and reaches 1 in its Ptr.
// Culling is copied even though equality ignores it. Every matrix is reset, including slot 3's
// entry 13 that was 2.
TEST(Material, CopyHasIdentityMatricesSharesUniformsAndStartsUncounted) {
    auto& registry = model::ClassRegistry::instance();
    kx::Ptr<PropertiesSet> source(new PropertiesSet);
    source->getTexture(3).name = "n.dds";
    source->getTexture(3).matrix[13] = 2.0f;
    source->culling = 0;
    auto uniform = registry.create<model::FloatProperty>("u", 1.0f);
    source->getUniforms().push_back(uniform);
    ASSERT_EQ(uniform->ref_count(), 2u);

    kx::Ptr<PropertiesSet> copy(new PropertiesSet(*source));
    EXPECT_EQ(copy->ref_count(), 1u);
    EXPECT_EQ(uniform->ref_count(), 3u);
    EXPECT_EQ(copy->getUniforms()[0].get(), uniform.get());
    EXPECT_EQ(copy->culling, 0);
    EXPECT_EQ(copy->getTexture(3).name, "n.dds");
    for (uint32_t slot = 0; slot < 19; ++slot)
        expectIdentity(copy->getTexture(slot));

    // Releasing the copy releases its hold on the shared uniform, so the count returns to 2.
    copy = nullptr;
    EXPECT_EQ(uniform->ref_count(), 2u);
}

// setTexture copies the texture's name into the slot but keeps the slot's matrix: 7 stays and the
// incoming 9 is dropped.
TEST(Material, SetTextureKeepsTheSlotMatrix) {
    PropertiesSet material;
    material.getTexture(2).matrix[0] = 7.0f;
    Texture texture;
    texture.name = "d.dds";
    texture.matrix[0] = 9.0f;
    material.setTexture(2, texture);
    EXPECT_EQ(material.getTexture(2).name, "d.dds");
    EXPECT_EQ(material.getTexture(2).matrix[0], 7.0f);
}

// Only animated uniforms with an argument set are reported. The plain float and the animated vec3
// left at its default argument are skipped, so the callback sees only 12.
TEST(Material, ForEachArgumentReportsAnimatedUniformsWithArguments) {
    auto& registry = model::ClassRegistry::instance();
    PropertiesSet material;
    auto animated = registry.create<model::AnimatedFloatProperty>();
    animated->argument = 12;
    auto unbound = registry.create<model::AnimatedVec3fProperty>();
    material.getUniforms() = {registry.create<model::FloatProperty>("s", 1.0f), animated, unbound};
    std::vector<uint32_t> seen;
    material.forEachArgument([&](uint32_t a) { seen.push_back(a); });
    EXPECT_EQ(seen, std::vector<uint32_t>{12});
}

// The record is a leading 0xFFFFFFFF word, the name lower-cased ("Tank_DIFF.DDS" becomes
// "tank_diff.dds"), four u32 fields (2, 2, 10, 6) and then the 16 matrix floats.
TEST(Texture, RecordWritesLowerCaseNameAndIdentity) {
    Texture texture;
    texture.name = "Tank_DIFF.DDS";
    test::ByteWriter out;
    texture.write(out);
    test::Bytes expected;
    expected.u32(0xFFFFFFFFu).str("tank_diff.dds").u32(2).u32(2).u32(10).u32(6);
    for (float f : kIdentity)
        expected.f32(f);
    EXPECT_EQ(out.bytes, std::vector<uint8_t>(expected));
}

// The channel record is a count of 13 followed by one u32 per channel. The format record is a
// count of 27 followed by one byte per semantic: Position0 is the first byte and Color2 the last,
// index 26. The vertex size is the sum of component counts, 4 + 1 = 5, and index 27 throws.
TEST(TextureChannels, RecordAndFormatRecord) {
    TextureChannels channels;
    channels[1] = 3;
    test::ByteWriter out;
    channels.write(out);
    test::Bytes expected;
    expected.u32(13);
    for (uint32_t k = 0; k < 13; ++k)
        expected.u32(k == 1 ? 3 : 0xFFFFFFFFu);
    EXPECT_EQ(out.bytes, std::vector<uint8_t>(expected));

    model::VertexFormat format;
    format[model::Position0] = 4;
    format[model::Color2] = 1;
    test::ByteWriter formatOut;
    format.write(formatOut);
    test::Bytes formatExpected;
    formatExpected.u32(27).u8(4);
    for (int i = 1; i < 26; ++i)
        formatExpected.u8(0);
    formatExpected.u8(1);
    EXPECT_EQ(formatOut.bytes, std::vector<uint8_t>(formatExpected));
    EXPECT_EQ(format.getVertexSize(), 5u);
    EXPECT_THROW(format[27], std::out_of_range);
}

// indexOf returns the lowest slot holding the value (2, not 5) and -1 when no slot holds it.
TEST(TextureChannels, IndexOfFindsTheFirstSlot) {
    TextureChannels channels;
    channels[2] = 1;
    channels[5] = 1;
    EXPECT_EQ(channels.indexOf(1), 2);
    EXPECT_EQ(channels.indexOf(0), -1);
}

// compact numbers distinct sets in slot order: set 3, first seen at slot 0, becomes 0, and set 1
// at slot 3 becomes 1. The returned map takes the old TexCoord semantic to the new one and
// includes the unchanged entry for set 1.
TEST(TextureChannels, CompactRenumbersByFirstAppearance) {
    TextureChannels channels;
    channels[0] = 3;
    channels[2] = 3;
    channels[3] = 1;
    const model::SemanticMap map = channels.compact();
    EXPECT_EQ(channels[0], 0u);
    EXPECT_EQ(channels[1], 0xFFFFFFFFu);
    EXPECT_EQ(channels[2], 0u);
    EXPECT_EQ(channels[3], 1u);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(model::TexCoord0 + 3), model::TexCoord0 + 0u);
    EXPECT_EQ(map.at(model::TexCoord0 + 1), model::TexCoord0 + 1u);

    // Another material's channels follow the same map; unmapped sets stay.
    TextureChannels other;
    other[0] = 1;
    other[1] = 3;
    other[2] = 7;
    // remap applies the same map: 3 becomes 0, 1 stays 1, and 7 has no entry so it stays 7.
    other.remap(map);
    EXPECT_EQ(other[0], 1u);
    EXPECT_EQ(other[1], 0u);
    EXPECT_EQ(other[2], 7u);
    EXPECT_EQ(other[3], 0xFFFFFFFFu);
}

// With every channel unset there is nothing to renumber, so the map is empty and the table still
// equals a default one.
TEST(TextureChannels, CompactOfUnusedChannelsIsEmpty) {
    TextureChannels channels;
    EXPECT_TRUE(channels.compact().empty());
    EXPECT_TRUE(channels.equals(TextureChannels()));
}

}  // namespace
