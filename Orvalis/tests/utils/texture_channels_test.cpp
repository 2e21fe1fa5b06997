/*
 * Tests optimizeTextureChannels and the lower-level remapTexcoords and removeUnusedTexcoords
 * helpers. Per render node, the pass drops texture-coordinate sets that repeat another set within
 * a tolerance or that no channel names. It renumbers the remaining sets in channel order and
 * rewrites the material's channel table and vertex format to match. addMesh builds a node whose
 * material describes its vertices, and failure runs the pass and returns the exception text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/exception.h"
#include "model_builders.h"
#include "utils/texture_channels.h"

namespace {

using model::Position0;
using model::TexCoord0;
using test::floats;

// The value of a channel slot that names no set; channelList pads with it.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Copies the channel table into a vector so that EXPECT_EQ can compare and print it.
std::vector<uint32_t> entries(const model::TextureChannels& c) { return {c.entries.begin(), c.entries.end()}; }

std::vector<uint32_t> channelList(std::initializer_list<uint32_t> used) {
    std::vector<uint32_t> all(used);
    // The channel table is compared in full over 13 slots, so every slot past the given ones must
    // hold kNone.
    all.resize(13, kNone);
    return all;
}

// Three vertices with positions and the given texture-coordinate sets; without a material, one of its own
// that describes them, with the channels as given.
model::Ref<model::RenderNode> addMesh(test::ModelBuilder& b, std::initializer_list<test::AttributeData> sets,
                                      std::initializer_list<uint32_t> channels, kx::Ptr<model::PropertiesSet> m = {}) {
    model::Vertices v = test::vertices(sets);
    // Positions are overwritten with four floats per vertex, the fourth being 0. This happens
    // before getFormat, so the material's format includes them.
    v[Position0] = {{0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}, 4};
    if (!m) {
        m = kx::Ptr<model::PropertiesSet>(new model::PropertiesSet);
        // The format is read from the vertices themselves. A material passed in is used as it is,
        // and the channel list is then ignored.
        v.getFormat(m->vertexFormat);
        uint32_t slot = 0;
        for (uint32_t set : channels)
            m->textureChannels[slot++] = set;
    }
    return b.render(m, v, {0, 1, 2});
}

std::string failure(test::ModelBuilder& b) {
    // removed is local and discarded, since only the message matters. A successful pass returns
    // "no exception", which then fails the comparison.
    try {
        uint32_t removed = 0;
        model::optimizeTextureChannels(b.root.get(), removed);
    } catch (const kx::ExtException& e) {
        return e.what();
    }
    return "no exception";
}

class TextureChannelsTest : public ::testing::Test {
protected:
    model::Ref<model::RenderNode> mesh(std::initializer_list<test::AttributeData> sets,
                                       std::initializer_list<uint32_t> channels,
                                       kx::Ptr<model::PropertiesSet> m = {}) {
        return addMesh(b, sets, channels, m);
    }

    const model::PropertiesSet& materialOf(const model::Ref<model::RenderNode>& node) {
        return static_cast<const model::PropertiesSet&>(*node->material);
    }

    test::ModelBuilder b;
    // Starts at 99, so a check of 0 or 1 shows that the pass assigns the count rather than adding
    // to it.
    uint32_t removed = 99;
};

TEST_F(TextureChannelsTest, RepeatedSetIsDroppedAndItsChannelsFollowTheKeptSet) {
    // Set 1 differs from set 0 only by 0.0009 in one coordinate, which is inside the tolerance.
    // The next test's 0.0011 falls outside, so the tolerance lies between the two.
    auto node = mesh({{TexCoord0, 2, {0, 0, 1, 0, 0.25f, 1}}, {TexCoord0 + 1, 2, {0, 0.0009f, 1, 0, 0.25f, 1}}},
                     {0, 1, 1});
    model::optimizeTextureChannels(b.root.get(), removed);
    EXPECT_EQ(removed, 1u);
    EXPECT_FALSE(node->getVertices().findAttribute(TexCoord0 + 1));
    // Both slots that named set 1 now name set 0.
    EXPECT_EQ(entries(materialOf(node).textureChannels), channelList({0, 0, 0}));
    EXPECT_EQ(materialOf(node).vertexFormat[TexCoord0 + 1], 0);
    // A vertex size of 6 is the four position floats plus the two of the one remaining set.
    EXPECT_EQ(materialOf(node).vertexFormat.getVertexSize(), 6u);
}

TEST_F(TextureChannelsTest, SetsThatDifferByMoreThanTheToleranceStay) {
    auto node = mesh({{TexCoord0, 2, {0, 0, 1, 0, 0.25f, 1}}, {TexCoord0 + 1, 2, {0, 0.0011f, 1, 0, 0.25f, 1}}},
                     {0, 1});
    model::optimizeTextureChannels(b.root.get(), removed);
    EXPECT_EQ(removed, 0u);
    EXPECT_EQ(floats(node->getVertices().getAttribute(TexCoord0 + 1).data),
              (std::vector<float>{0, 0.0011f, 1, 0, 0.25f, 1}));
    EXPECT_EQ(entries(materialOf(node).textureChannels), channelList({0, 1}));
}

TEST_F(TextureChannelsTest, SetsOfAnotherWidthAreNoRepeats) {
    // Set 1 holds the same zeros as the others but is three wide, so only set 2 counts as a repeat
    // of set 0.
    auto node = mesh({{TexCoord0, 2, {0, 0, 0, 0, 0, 0}}, {TexCoord0 + 1, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      {TexCoord0 + 2, 2, {0, 0, 0, 0, 0, 0}}},
                     {2, 1, 0});
    model::optimizeTextureChannels(b.root.get(), removed);
    EXPECT_EQ(removed, 1u);
    // Renumbering follows the slots. Slot 0's set 2 merges into set 0 and becomes 0, slot 1's set
    // becomes 1, and slot 2 reuses 0.
    EXPECT_EQ(entries(materialOf(node).textureChannels), channelList({0, 1, 0}));
    EXPECT_EQ(node->getVertices().getAttribute(TexCoord0 + 1).size, 3u);
}

TEST_F(TextureChannelsTest, UnusedSetGoesAndTheRestAreRenumberedInChannelOrder) {
    // No channel names set 0, so it is dropped. Such a drop does not count in removed, which stays
    // 0.
    auto node = mesh({{TexCoord0, 2, {9, 9, 9, 9, 9, 9}}, {TexCoord0 + 2, 2, {1, 2, 3, 4, 5, 6}}}, {2});
    model::optimizeTextureChannels(b.root.get(), removed);
    EXPECT_EQ(removed, 0u);
    // The only used set, 2, moves down to number 0, and its data and format size move with it.
    EXPECT_EQ(floats(node->getVertices().getAttribute(TexCoord0).data), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(node->getVertices().findAttribute(TexCoord0 + 2));
    EXPECT_EQ(entries(materialOf(node).textureChannels), channelList({0}));
    EXPECT_EQ(materialOf(node).vertexFormat[TexCoord0], 2);
    EXPECT_EQ(materialOf(node).vertexFormat[TexCoord0 + 2], 0);

    // A second node on the same root; the pass then runs over the whole root again, the first node
    // included.
    auto later = mesh({{TexCoord0 + 1, 2, {1, 1, 1, 1, 1, 1}}, {TexCoord0 + 3, 1, {3, 3, 3}}}, {kNone, 3, 1, 3});
    model::optimizeTextureChannels(b.root.get(), removed);
    // Set 3 is named first (slot 1), so it becomes 0, and set 1 becomes 1. Slot 3 names set 3
    // again and gets 0, while the kNone slot stays kNone.
    EXPECT_EQ(entries(materialOf(later).textureChannels), channelList({kNone, 0, 1, 0}));
    // The one-wide data of old set 3 now sits at TexCoord0.
    EXPECT_EQ(floats(later->getVertices().getAttribute(TexCoord0).data), (std::vector<float>{3, 3, 3}));
    EXPECT_EQ(floats(later->getVertices().getAttribute(TexCoord0 + 1).data), (std::vector<float>{1, 1, 1, 1, 1, 1}));
}

TEST_F(TextureChannelsTest, EveryNodeGetsItsOwnMaterial) {
    // One material shared by two nodes. Its slot 0 names set 1, and nothing names set 0.
    auto shared = kx::Ptr<model::PropertiesSet>(new model::PropertiesSet);
    shared->vertexFormat = test::format({{Position0, 4}, {TexCoord0, 2}, {TexCoord0 + 1, 2}});
    shared->textureChannels[0] = 1;
    auto first = mesh({{TexCoord0, 2, {0, 0, 0, 0, 0, 0}}, {TexCoord0 + 1, 2, {1, 1, 1, 1, 1, 1}}}, {}, shared);
    auto second = mesh({{TexCoord0, 2, {0, 0, 0, 0, 0, 0}}, {TexCoord0 + 1, 2, {1, 1, 1, 1, 1, 1}}}, {}, shared);
    model::optimizeTextureChannels(b.root.get(), removed);
    // Each node gets its own copy to rewrite, so the shared material keeps slot 0 = 1 and its
    // two-wide set 1.
    EXPECT_NE(first->material, shared);
    EXPECT_NE(second->material, shared);
    EXPECT_NE(first->material, second->material);
    EXPECT_EQ(shared->textureChannels[0], 1u);
    EXPECT_EQ(shared->vertexFormat[TexCoord0 + 1], 2);
    // In the first node's copy, set 1 has become 0.
    EXPECT_EQ(materialOf(first).textureChannels[0], 0u);
}

TEST(TextureChannels, BrokenLayoutsFail) {
    {
        test::ModelBuilder b;
        // Slot 1 names set 3, which the vertices lack.
        addMesh(b, {{TexCoord0, 2, {0, 0, 0, 0, 0, 0}}}, {0, 3});
        EXPECT_EQ(failure(b), "Empty texture channel");
    }
    // A set past TEXCOORD15 would renumber some other attribute, or one that does not exist.
    for (uint32_t set : {16u, 30u, 0xFFFFFFFDu}) {
        test::ModelBuilder b;
        auto node = addMesh(b, {{TexCoord0, 2, {0, 0, 0, 0, 0, 0}}}, {0, set});
        // A normal attribute in both the vertices and the format, so a renumbering that strayed
        // into it would show.
        node->getVertices()[model::Normal0] = {kx::vector<float>(9, 1.0f), 3};
        static_cast<model::PropertiesSet&>(*node->material).vertexFormat[model::Normal0] = 3;
        EXPECT_EQ(failure(b), "Broken texture channels") << set;
        // The failing pass leaves the normals untouched.
        EXPECT_EQ(node->getVertices().getAttribute(model::Normal0).size, 3u) << set;
    }
}

TEST(TexcoordFunctions, RemapMovesEverySetAtOnce) {
    // Set 0 is two wide and set 1 one wide, so the swap shows in both the data and the format
    // sizes.
    model::Vertices v = test::vertices({{Position0, 3, {0, 0, 0}}, {TexCoord0, 2, {1, 1}}, {TexCoord0 + 1, 1, {2}}});
    model::VertexFormat f;
    v.getFormat(f);
    // A swap: both moves take effect together, so neither set overwrites the other.
    model::utils::remapTexcoords({{TexCoord0, TexCoord0 + 1}, {TexCoord0 + 1, TexCoord0}}, v, f);
    EXPECT_EQ(floats(v.getAttribute(TexCoord0).data), std::vector<float>{2});
    EXPECT_EQ(floats(v.getAttribute(TexCoord0 + 1).data), (std::vector<float>{1, 1}));
    EXPECT_EQ(f[TexCoord0], 1);
    EXPECT_EQ(f[TexCoord0 + 1], 2);

    // A set that keeps its number beside one that moves down into a free number.
    v = test::vertices({{Position0, 3, {0, 0, 0}}, {TexCoord0, 2, {1, 1}}, {TexCoord0 + 2, 3, {3, 3, 3}}});
    v.getFormat(f);
    // Once its set moves to 1, number 2 is cleared in both the vertices and the format.
    model::utils::remapTexcoords({{TexCoord0, TexCoord0}, {TexCoord0 + 2, TexCoord0 + 1}}, v, f);
    EXPECT_EQ(floats(v.getAttribute(TexCoord0).data), (std::vector<float>{1, 1}));
    EXPECT_EQ(floats(v.getAttribute(TexCoord0 + 1).data), (std::vector<float>{3, 3, 3}));
    EXPECT_FALSE(v.findAttribute(TexCoord0 + 2));
    EXPECT_EQ(f[TexCoord0], 2);
    EXPECT_EQ(f[TexCoord0 + 1], 3);
    EXPECT_EQ(f[TexCoord0 + 2], 0);
}

TEST(TexcoordFunctions, FormatThatDoesNotDescribeTheVerticesFails) {
    model::Vertices v = test::vertices({{Position0, 3, {0, 0, 0}}, {TexCoord0, 2, {1, 1}}});
    // The format adds a four-wide Color0 that the vertices lack, so its vertex size disagrees with
    // theirs.
    model::VertexFormat f = test::format({{Position0, 3}, {TexCoord0, 2}, {model::Color0, 4}});
    model::TextureChannels channels;
    channels[0] = 0;
    EXPECT_THROW(model::utils::removeUnusedTexcoords(v, f, channels), kx::ExtException);
    EXPECT_THROW(model::utils::remapTexcoords({{TexCoord0, TexCoord0 + 1}}, v, f), kx::ExtException);
    try {
        // Even an empty mapping checks the format first, and the message is compared when it
        // throws.
        model::utils::remapTexcoords({}, v, f);
    } catch (const kx::ExtException& e) {
        EXPECT_STREQ(e.what(), "Wrong vertex size.");
    }
}

}  // namespace
