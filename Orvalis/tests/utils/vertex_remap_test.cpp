/*
 * Tests remapDuplicateVertices, which merges vertices equal byte for byte, drops unused ones and
 * numbers the rest by first use in the index list. It returns a pair whose first value counts the
 * removed vertices, and it sets changed when the mesh is rewritten. referenceRemap gives the
 * expected vertices and indices for the same input, for line lists and for wide vertices.
 * removeDuplicateVertices applies the remap over a model root; the tests show it rewrites render,
 * skin and shell meshes and leaves a ShellSkinNode and a light node alone. Indices past the
 * vertices throw std::out_of_range and leave the mesh unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>

#include "model_builders.h"
#include "utils/vertex_remap.h"

namespace {

using model::Position0;
using model::TexCoord0;
using model::RemapMesh;
using model::remapDuplicateVertices;
using test::floats;
using test::list;

// vertexSize is in bytes, four per float, and vertexCount is rounded down to whole vertices.
RemapMesh mesh(std::vector<float> vertices, uint32_t floatsPerVertex, std::vector<uint32_t> indices) {
    RemapMesh m;
    m.indices.assign(indices.begin(), indices.end());
    m.vertices.assign(vertices.begin(), vertices.end());
    m.vertexCount = uint32_t(vertices.size() / floatsPerVertex);
    m.vertexSize = floatsPerVertex * 4;
    return m;
}

// Numbering by first use; bytes decide equality.
void referenceRemap(const RemapMesh& in, std::vector<float>& vertices, std::vector<uint32_t>& indices) {
    // s is the vertex stride in floats.
    const size_t s = in.vertexSize / 4;
    std::map<std::string, uint32_t> seen;
    // ~0u marks a vertex not yet reached through the index list.
    std::vector<uint32_t> remap(in.vertexCount, ~0u);
    for (uint32_t i : in.indices) {
        if (remap[i] != ~0u)
            continue;
        // The raw bytes of vertex i are the key, so 0.0f and -0.0f stay apart.
        std::string key(reinterpret_cast<const char*>(in.vertices.data() + i * s), in.vertexSize);
        // A new key takes the next number, seen.size(); a repeated key reuses its first vertex's
        // number, and only new keys append their floats.
        auto [it, added] = seen.emplace(key, uint32_t(seen.size()));
        remap[i] = it->second;
        if (added)
            vertices.insert(vertices.end(), in.vertices.begin() + i * s, in.vertices.begin() + (i + 1) * s);
    }
    for (uint32_t i : in.indices)
        indices.push_back(remap[i]);
}

TEST(RemapDuplicateVertices, EqualBytesMergeInFirstUseOrder) {
    // Vertex 3 repeats vertex 1 bit for bit; vertex 2 is only close to vertex 0; vertex 4 is unused.
    auto m = mesh({0, 0, 0, 1, 1, 1, 1e-7f, 0, 0, 1, 1, 1, 5, 5, 5}, 3, {3, 2, 0, 1, 0, 2});
    const auto result = remapDuplicateVertices(m);
    // First use runs 3, 2, 0, so old 3 becomes 0, 2 becomes 1, 0 becomes 2, and old 1, a copy of
    // 3, also becomes 0. Vertex 4 is unused, so two of five are removed.
    EXPECT_EQ(result, (std::pair<uint32_t, uint32_t>{2, 0}));
    EXPECT_TRUE(m.changed);
    EXPECT_EQ(m.vertexCount, 3u);
    EXPECT_EQ(floats(m.vertices), (std::vector<float>{1, 1, 1, 1e-7f, 0, 0, 0, 0, 0}));
    EXPECT_EQ(list(m.indices), (std::vector<uint32_t>{0, 1, 2, 0, 2, 1}));
}

TEST(RemapDuplicateVertices, SignOfZeroKeepsVerticesApart) {
    auto m = mesh({0.0f, 1, -0.0f, 1}, 2, {0, 1, 0});
    // The two vertices differ only in the sign of a zero and both are used, so nothing is removed.
    EXPECT_EQ(remapDuplicateVertices(m), (std::pair<uint32_t, uint32_t>{0, 0}));
    EXPECT_FALSE(m.changed);
}

TEST(RemapDuplicateVertices, LineListsOfAnyLengthKeepTheirIndexCount) {
    // Vertex 2 repeats vertex 0 and vertex 3 repeats vertex 1; counts such as 5 and 7 fit neither
    // pairs nor triangles and must still be kept as given.
    for (size_t n : {1u, 2u, 4u, 5u, 7u}) {
        std::vector<uint32_t> indices;
        for (size_t i = 0; i < n; ++i)
            indices.push_back(uint32_t(i % 4));
        auto m = mesh({0, 0, 1, 0, 0, 0, 1, 0}, 2, indices);
        RemapMesh before = m;
        std::vector<float> vertices;
        std::vector<uint32_t> expectedIndices;
        referenceRemap(before, vertices, expectedIndices);
        remapDuplicateVertices(m);
        EXPECT_EQ(list(m.indices), expectedIndices) << n;
        // Indices are always compared with the reference, vertex data only once changed is set.
        if (m.changed) {
            EXPECT_EQ(floats(m.vertices), vertices) << n;
        }
    }
}

TEST(RemapDuplicateVertices, WideVerticesGiveTheSameResult) {
    std::mt19937 random(11);
    // Floats 0 to s - 2 equal their own position in the vertex, so only the last float, one of 12
    // values, tells vertices apart.
    for (uint32_t s : {8u, 64u, 65u, 100u}) {
        const uint32_t n = 60;
        std::vector<float> data(n * s);
        for (uint32_t v = 0; v < n; ++v) {
            const float value = float(random() % 12);
            for (uint32_t k = 0; k < s; ++k)
                data[v * s + k] = k == s - 1 ? value : float(k);
        }
        // 90 indices over 55 vertices that can take 12 values leave both copies and unused
        // vertices, so changed must be set.
        std::vector<uint32_t> indices(90);
        for (uint32_t& i : indices)
            i = random() % (n - 5);  // the last vertices stay unused
        auto m = mesh(data, s, indices);
        std::vector<float> vertices;
        std::vector<uint32_t> expectedIndices;
        referenceRemap(m, vertices, expectedIndices);
        const auto result = remapDuplicateVertices(m);
        ASSERT_TRUE(m.changed) << s;
        // first counts the removed vertices: n minus the reference's vertex count.
        EXPECT_EQ(result.first, n - vertices.size() / s) << s;
        EXPECT_EQ(m.vertexCount, vertices.size() / s) << s;
        EXPECT_EQ(floats(m.vertices), vertices) << s;
        EXPECT_EQ(list(m.indices), expectedIndices) << s;
    }
}

TEST(RemapDuplicateVertices, BadMeshesThrowAndStayUnchanged) {
    struct Case {
        const char* what;
        RemapMesh mesh;
    };
    // 130 floats at stride 65 are two vertices, so index 2 is past them; the last mesh has no
    // vertex at all.
    const Case cases[] = {
        {"index past the vertices", mesh({0, 0, 0, 1, 1, 1}, 3, {0, 1, 2})},
        {"wide vertices, index past them", mesh(std::vector<float>(130, 0.0f), 65, {0, 0, 2})},
        {"no vertex", mesh({}, 3, {})},
    };
    for (const Case& c : cases) {
        RemapMesh m = c.mesh;
        try {
            remapDuplicateVertices(m);
            ADD_FAILURE() << c.what;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid vector subscript") << c.what;
        }
        // The throw must come before any write: changed stays false and the indices are the
        // input's.
        EXPECT_FALSE(m.changed) << c.what;
        EXPECT_EQ(list(m.indices), list(c.mesh.indices)) << c.what;
    }
}

TEST(RemoveDuplicateVertices, RenderAndShellMeshesOnly) {
    test::ModelBuilder model;
    auto material = test::material(test::format({{Position0, 3}, {TexCoord0, 2}}));
    // Vertices 0 and 2 match in both position and texture coordinate.
    const auto twice = test::vertices({{Position0, 3, {0, 0, 0, 1, 0, 0, 0, 0, 0}}, {TexCoord0, 2, {0, 1, 0, 0, 0, 1}}});
    auto render = model.render(material, twice, {0, 1, 2, 2, 1, 0});
    auto skin = model.render<model::SkinNode>(material, twice, {2, 0, 1});
    auto lights = test::make<model::FakeOmniLightsNode>();
    lights->setLights(kx::vector<model::FakeOmniLight>(2));
    model.root->addRenderNode(lights);
    auto shell = model.shell(test::vertices({{Position0, 3, {1, 1, 1, 1, 1, 1, 2, 2, 2}}}), {0, 1, 2});
    auto skinShell = test::make<model::ShellSkinNode>();
    skinShell->vertices = twice;
    skinShell->indexData = model::Indices(5, {0, 1, 2});
    model.root->addShellNode(skinShell);

    // One vertex goes from each of the render, skin and shell meshes, 3 in all; the ShellSkinNode
    // keeps its 3 vertices and the light node its 2 lights.
    EXPECT_EQ(model::removeDuplicateVertices(model.root.get()), (std::pair<uint32_t, uint32_t>{3, 0}));
    // Old 2 merges into old 0, so the indices become 0, 1, 0, 0, 1, 0 and two texture-coordinate
    // pairs remain.
    EXPECT_EQ(list(render->indexData.indices), (std::vector<uint32_t>{0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(floats(render->vertices[TexCoord0].data), (std::vector<float>{0, 1, 0, 0}));
    // Indices 2, 0, 1: old 2 becomes 0, its copy old 0 also 0, and old 1 becomes 1.
    EXPECT_EQ(list(skin->indexData.indices), (std::vector<uint32_t>{0, 0, 1}));
    // The shell's first two positions are equal, so 0, 1, 2 becomes 0, 0, 1 over two vertices.
    EXPECT_EQ(list(shell->indexData.indices), (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ(shell->vertices.getVertexCount(), 2u);
    EXPECT_EQ(skinShell->vertices.getVertexCount(), 3u);
    EXPECT_EQ(lights->lights.size(), 2u);
}

TEST(RemoveDuplicateVertices, MeshesWithoutCopiesOrUnusedVerticesStayAsTheyAre) {
    const auto format = test::format({{Position0, 3}, {TexCoord0, 2}});
    // Positions 0 and 1 are equal; their texture coordinates are not.
    const auto distinct =
        test::vertices({{Position0, 3, {0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0}}, {TexCoord0, 2, {0, 0, 1, 0, 0, 1, 1, 1}}});
    struct Case {
        const char* what;
        std::vector<uint32_t> indices;
        uint32_t kind;
        uint32_t removed;
        std::vector<uint32_t> after;
    } cases[] = {
        {"every vertex used, none twice", {0, 1, 2, 2, 1, 3}, 5, 0, {0, 1, 2, 2, 1, 3}},
        {"an unused vertex", {3, 1, 2}, 5, 1, {0, 1, 2}},
        {"a line list", {3, 1}, 1, 2, {0, 1}},
        {"a line list using every vertex", {0, 1, 2, 3}, 1, 0, {0, 1, 2, 3}},
    };
    // Positions 0 and 1 share bytes but their texture coordinates do not, so only unused vertices
    // go: indices 3, 1 drop vertices 0 and 2 and renumber to 0, 1.
    for (const Case& c : cases) {
        test::ModelBuilder model;
        auto node = model.render(test::material(format), distinct, c.indices, nullptr, c.kind);
        EXPECT_EQ(model::removeDuplicateVertices(model.root.get()), (std::pair<uint32_t, uint32_t>{c.removed, 0}))
            << c.what;
        EXPECT_EQ(list(node->indexData.indices), c.after) << c.what;
        EXPECT_EQ(node->vertices.getVertexCount(), 4u - c.removed) << c.what;
    }
    test::ModelBuilder model;
    // Index 4 is past the four vertices, so removeDuplicateVertices must throw.
    model.render(test::material(format), distinct, {0, 1, 4});
    EXPECT_THROW(model::removeDuplicateVertices(model.root.get()), std::out_of_range);
}

}  // namespace
