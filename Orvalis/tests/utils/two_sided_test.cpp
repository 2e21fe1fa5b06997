/*
 * Checks that makeTwoSided, run over a model root, gives each triangle-list mesh whose material
 * has culling set to 0 a mirrored copy. The mesh's vertices are appended again with normals
 * negated, and each triangle is appended again with its indices shifted by the old vertex count
 * and its last two corners swapped. twoSided() builds such a material, and render() attaches
 * meshes to the root held by b. Strips, line lists and meshes under a material left as
 * test::material gives it stay as they are. An index list ending mid-triangle throws, and the node
 * is left as it was.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "model_builders.h"
#include "utils/two_sided.h"

namespace {

using model::Normal0;
using model::Normal1;
using model::Position0;
using model::Tangent0;
using test::floats;

// The eight corners of a unit cube, each with an outward normal and a tangent.
model::Vertices cube() {
    model::Vertices v;
    v[Position0].size = 4;
    v[Normal0].size = 3;
    v[Tangent0].size = 3;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i give x, y and z, so i = 5 is the corner (1, 0, 1), with normal (1,
        // -1, 1).
        const float x = i & 1, y = (i >> 1) & 1, z = (i >> 2) & 1;
        for (float f : {x, y, z, 0.0f})
            v[Position0].data.push_back(f);
        for (float f : {2 * x - 1, 2 * y - 1, 2 * z - 1})
            v[Normal0].data.push_back(f);
        // The tangent's third float differs on every corner, so a copy taking another vertex's
        // tangent would be caught.
        for (float f : {1.0f, 0.0f, 0.5f * i})
            v[Tangent0].data.push_back(f);
    }
    return v;
}

// Twelve triangles, two per face, over the corners numbered as in cube().
const std::vector<uint32_t> kCubeTriangles = {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5,
                                               2, 3, 6, 3, 7, 6, 0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7};

class TwoSidedTest : public ::testing::Test {
protected:
    kx::Ptr<model::PropertiesSet> twoSided() {
        auto m = test::material(test::format({{Position0, 4}, {Normal0, 3}, {Tangent0, 3}}));
        m->setCulling(0);
        return m;
    }

    test::ModelBuilder b;
};

TEST_F(TwoSidedTest, CubeGetsAMirroredCopy) {
    auto material = twoSided();
    auto node = b.render(material, cube(), kCubeTriangles);
    const auto parts = node->parts.size();
    model::makeTwoSided(b.root.get());

    const model::Vertices& v = node->getVertices();
    ASSERT_EQ(v.getVertexCount(), 16u);
    const auto& indices = node->getIndices().indices;
    ASSERT_EQ(indices.size(), 72u);
    // The first mirrored triangle is 0, 1, 2 shifted by 8 with its last two corners swapped: 8,
    // 10, 9.
    EXPECT_EQ(std::vector<uint32_t>(indices.begin() + 36, indices.begin() + 39), (std::vector<uint32_t>{8, 10, 9}));
    // Each mirrored triangle t is triangle t shifted by the 8 original vertices, with its second
    // and third corners swapped to flip its winding.
    for (std::size_t t = 0; t < 12; ++t) {
        EXPECT_EQ(indices[36 + 3 * t], indices[3 * t] + 8);
        EXPECT_EQ(indices[37 + 3 * t], indices[3 * t + 2] + 8);
        EXPECT_EQ(indices[38 + 3 * t], indices[3 * t + 1] + 8);
    }
    const auto positions = floats(v.getAttribute(Position0).data);
    const auto normals = floats(v.getAttribute(Normal0).data);
    const auto tangents = floats(v.getAttribute(Tangent0).data);
    // The copied positions start 8 * 4 = 32 floats in and must equal the originals.
    for (std::size_t i = 0; i < 8 * 4; ++i)
        EXPECT_EQ(positions[32 + i], positions[i]);
    // Normals and tangents have three floats, so their copies start 8 * 3 = 24 floats in; only the
    // normals are negated.
    for (std::size_t i = 0; i < 8 * 3; ++i) {
        EXPECT_EQ(normals[24 + i], -normals[i]);
        EXPECT_EQ(tangents[24 + i], tangents[i]);
    }
    // The copy is made inside the mesh: no part is added and the material's culling is left at 0.
    EXPECT_EQ(node->parts.size(), parts);
    EXPECT_EQ(material->culling, 0);
}

TEST_F(TwoSidedTest, OnlyTwoSidedTriangleListsChange) {
    auto oneSided = test::material(test::format({{Position0, 4}, {Normal0, 3}, {Tangent0, 3}}));
    auto kept = b.render(oneSided, cube(), kCubeTriangles);
    // The last argument sets the primitive kind, 6 here and 1 on the next line; neither mesh gets
    // a copy.
    auto strip = b.render(twoSided(), cube(), {0, 1, 2, 3}, nullptr, 6);
    auto lines = b.render(twoSided(), cube(), {0, 1, 2, 3}, nullptr, 1);
    // A SkinNode is doubled like a plain mesh: indices 0, 1, 2 become 0, 1, 2, 8, 10, 9.
    auto skin = b.render<model::SkinNode>(twoSided(), cube(), {0, 1, 2});
    model::makeTwoSided(b.root.get());
    for (const auto& node : {kept, strip, lines})
        EXPECT_EQ(node->getVertices().getVertexCount(), 8u);
    EXPECT_EQ(test::list(strip->getIndices().indices), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(skin->getVertices().getVertexCount(), 16u);
    EXPECT_EQ(test::list(skin->getIndices().indices), (std::vector<uint32_t>{0, 1, 2, 8, 10, 9}));
}

TEST_F(TwoSidedTest, BothNormalSetsAreNegated) {
    auto node = b.render(twoSided(), test::vertices({{Position0, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}},
                                                      {Normal1, 3, {0, 0, 1, 0, 0, 1, 0, 0.5f, 1}}}),
                         {0, 1, 2});
    // makeTwoSidedMesh works on a single node; the second normal set is negated too, so its zeros
    // become -0.0f.
    model::makeTwoSidedMesh(*node);
    EXPECT_EQ(floats(node->getVertices().getAttribute(Normal1).data),
              (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0.5f, 1, -0.0f, -0.0f, -1, -0.0f, -0.0f, -1, -0.0f, -0.5f, -1}));
}

TEST_F(TwoSidedTest, IndexListOfPartialTriangleThrowsAndLeavesTheNode) {
    // Five indices hold one whole triangle and two corners of another.
    auto node = b.render(twoSided(), cube(), {0, 1, 2, 3, 4});
    try {
        model::makeTwoSided(b.root.get());
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
    EXPECT_EQ(node->getVertices().getVertexCount(), 8u);
    EXPECT_EQ(node->getIndices().indices.size(), 5u);
}

}  // namespace
