/*
 * Checks the whole-file frame that model::ClassWriter10 writes, by reading it back with
 * uvk_test::readFile. A file starts with "UVK" and version 10. Then come a u32 length at offset 5
 * covering the string table, a u64 zero after the table, the root record with 18 box doubles, the
 * hierarchy in pre-order with parent indices, and the named groups. Tests cover the string table
 * (each text once, in first-use order, long texts whole), group order and omission, large tables
 * and long index lists, identical bytes on repeated writes, untouched output on failure, and a
 * writer for version 10 only.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "nodes/arg_visibility_node.h"
#include "nodes/lod_node.h"
#include "nodes/transform_node.h"
#include "writer_fixture.h"

namespace {

using test::make;
using test::ModelFixture;

// Reads a u32 in native order at any byte offset; memcpy avoids an unaligned load.
std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

TEST(FileFrame, EmptyRootHasHeaderTableRootAndNoGroups) {
    auto root = make<model::RootNode>();
    const std::vector<std::uint8_t> bytes = test::writeModel(*root);
    const uvk_test::File file = uvk_test::readFile(bytes);

    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "UVK");
    EXPECT_EQ(file.version, 10);
    // The length at offset 5 covers the table exactly; the u64 0 follows it.
    EXPECT_EQ(u32At(bytes, 5), file.tableLength);
    // The table starts at offset 9, after the 4-byte length, so the eight zero bytes sit at
    // 9+tableLength through 17+tableLength.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 9 + file.tableLength,
                                        bytes.begin() + 17 + file.tableLength),
              std::vector<std::uint8_t>(8, 0));
    // An empty root still writes its class name and its version property, so these three texts are
    // the whole table.
    EXPECT_EQ(file.strings, (std::vector<std::string>{"model::RootNode", "model::Property<unsigned int>",
                                                      "__VERSION__"}));
    EXPECT_EQ(file.root.className, "model::RootNode");
    EXPECT_EQ(file.root.version(), 3u);
    EXPECT_TRUE(file.root.materials.empty());
    EXPECT_EQ(file.root.handles, 0u);
    EXPECT_TRUE(file.nodes.empty());
    EXPECT_EQ(file.groupCount, 0u);
    // Empty boxes hold FLT_MAX minimums and -FLT_MAX maximums widened to double; the 18 doubles
    // are three boxes of six.
    EXPECT_EQ(file.root.boxes[0], double(FLT_MAX));
    EXPECT_EQ(file.root.boxes[17], -double(FLT_MAX));
}

TEST(FileFrame, RootBoxesAreWidenedInOrder) {
    auto root = make<model::RootNode>();
    root->boundingBox = {-1.5f, -2, -3, 1, 2, 3.25f};
    root->userBoundingBox = {0.1f, 0, 0, 1, 1, 1};
    root->lightBoundingBox = {-4, -5, -6, 4, 5, 6};
    const uvk_test::File file = test::writeAndRead(*root);
    // The order is boundingBox, userBoundingBox, lightBoundingBox; 0.1f is compared as its float
    // value widened to double, not as 0.1.
    const std::array<double, 18> expected{-1.5, -2, -3, 1, 2, 3.25, double(0.1f), 0, 0, 1, 1, 1,
                                          -4, -5, -6, 4, 5, 6};
    EXPECT_EQ(file.root.boxes, expected);
}

TEST(FileFrame, HierarchyIsPreOrderWithParentIndices) {
    ModelFixture m;
    auto a = make<model::TransformNode>(osg::Matrixd::translate(1, 2, 3));
    a->setName("a");
    auto b = make<model::Bone>(osg::Matrixd::scale(2, 2, 2));
    b->setName("b");
    auto c = make<model::LodNode>();
    c->setName("c");
    auto d = make<model::Node>();
    d->setName("d");
    m.top->insert(a, nullptr);
    a->insert(b, nullptr);
    m.top->insert(c, nullptr);
    c->insert(d, nullptr);

    const uvk_test::File file = test::writeAndRead(*m.root);
    ASSERT_EQ(file.nodes.size(), 5u);
    std::vector<std::string> names;
    for (const auto& node : file.nodes)
        names.push_back(node.name);
    EXPECT_EQ(names, (std::vector<std::string>{"top", "a", "b", "c", "d"}));
    // top has no parent (0xFFFFFFFF), a and c hang on top (0), b hangs on a (1) and d on c (3).
    EXPECT_EQ(file.parents, (std::vector<std::uint32_t>{0xFFFFFFFFu, 0, 1, 0, 3}));
    EXPECT_EQ(file.nodes[1].className, "model::TransformNode");
    // Elements 12 and 14 of the matrix hold the x and z translation, 1 and 3.
    EXPECT_EQ((*file.nodes[1].matrix)[12], 1.0);
    EXPECT_EQ((*file.nodes[1].matrix)[14], 3.0);
    EXPECT_EQ(file.nodes[2].className, "model::Bone");
    EXPECT_EQ(file.nodes[3].className, "model::LodNode");
}

TEST(FileFrame, StringWrittenTwiceHasOneEntryAndOneIndex) {
    ModelFixture m;
    auto child = make<model::Node>();
    m.top->insert(child, nullptr);
    m.top->getProperties().push_back(test::makeProperty<model::FloatProperty>("weight", 1.0f));
    child->getProperties().push_back(test::makeProperty<model::FloatProperty>("weight", 2.0f));

    const uvk_test::File file = test::writeAndRead(*m.root);
    // The reader refuses a table with a repeated text or one out of first-use order.
    EXPECT_EQ(std::count(file.strings.begin(), file.strings.end(), "weight"), 1);
    EXPECT_EQ(file.strings.front(), "model::RootNode");
    EXPECT_EQ(file.nodes[1].properties[0].name, "weight");
    // nodes[1] is the child, so its property carries 2.0 while sharing the one "weight" entry.
    EXPECT_EQ(file.nodes[1].properties[0].floats, std::vector<float>{2.0f});
}

TEST(FileFrame, StringLongerThanAChunkIsStoredWholeAmongTheOthers) {
    ModelFixture m;
    // 5000 characters, more than one chunk of the table.
    const std::string longText(5000, 'x');
    m.top->getProperties().push_back(test::makeProperty<model::StringProperty>("before", std::string("a")));
    m.top->getProperties().push_back(test::makeProperty<model::StringProperty>("long", longText));
    m.top->getProperties().push_back(test::makeProperty<model::StringProperty>("after", std::string("b")));

    const uvk_test::File file = test::writeAndRead(*m.root);
    const auto& properties = file.nodes[0].properties;
    ASSERT_EQ(properties.size(), 3u);
    EXPECT_EQ(properties[0].text, "a");
    EXPECT_EQ(properties[1].text, longText);
    // The neighbours still read right, so the long text did not shift the other entries.
    EXPECT_EQ(properties[2].name, "after");
    EXPECT_EQ(properties[2].text, "b");
}

TEST(FileFrame, GroupsInFixedOrderAndEmptyOnesLeftOut) {
    ModelFixture m;
    m.addRenderNode("r", test::makeMaterial());
    auto connector = make<model::Connector>();
    connector->controlNode = m.top;
    m.root->connectors.push_back(connector);

    const uvk_test::File file = test::writeAndRead(*m.root);
    // Only groups with members are written: one connector and one render node give two, with
    // connectors first.
    ASSERT_EQ(file.groupCount, 2u);
    EXPECT_EQ(file.groups[0].name, "CONNECTORS");
    EXPECT_EQ(file.groups[1].name, "RENDER_NODES");
    // Absent groups do not even put their names in the table.
    for (const char* absent : {"SHELL_NODES", "LIGHT_NODES"})
        EXPECT_EQ(std::count(file.strings.begin(), file.strings.end(), absent), 0) << absent;
}

// Strings far beyond the room reserved for a model of this size, and index lists of every width longer than
// one written block: the stream has to grow, and every string must still precede its first use once.
TEST(FileFrame, LargeTableAndLongIndexListsReadBack) {
    ModelFixture m;
    struct Mesh {
        std::uint32_t vertices;
        std::uint8_t widthCode;
        kx::vector<std::uint32_t> indices;
    };
    std::vector<Mesh> meshes;
    // 200 vertices need one-byte indices, 3000 need two bytes and 70000 need four: codes 0, 1 and
    // 2.
    for (const auto& [vertexCount, code] : {std::pair{200u, 0}, {3000u, 1}, {70000u, 2}}) {
        Mesh mesh{vertexCount, std::uint8_t(code), {}};
        // The largest index comes last, so the width is only known at the end of the list.
        for (std::uint32_t i = 0; i + 1 < 9001; ++i)
            mesh.indices.push_back((i * 7) % (vertexCount - 1));
        mesh.indices.push_back(vertexCount - 1);
        meshes.push_back(mesh);
    }
    constexpr int kMaterials = 150;
    // Each material name is its number followed by 6000 letters, so the 150 names need more than
    // 900,000 table bytes.
    const auto nameOf = [](int i) { return std::to_string(i).append(6000, char('a' + i % 26)); };
    for (int i = 0; i < kMaterials; ++i) {
        std::string name = "r";
        name += std::to_string(i);
        auto node = m.addRenderNode(name.c_str(), test::makeMaterial(nameOf(i).c_str()));
        // Only the first three render nodes get a mesh.
        if (i < int(meshes.size())) {
            model::VertexFormat format;
            format[0] = 3;
            node->vertices = model::Vertices(kx::vector<float>(meshes[i].vertices * 3, float(i)), meshes[i].vertices,
                                             format);
            node->indexData = model::Indices(model::PrimitiveKind::Triangles, meshes[i].indices);
        }
    }

    const std::vector<std::uint8_t> bytes = test::writeModel(*m.root);
    const uvk_test::File file = uvk_test::readFile(bytes);
    EXPECT_GT(file.tableLength, kMaterials * 6000u);
    ASSERT_EQ(file.root.materials.size(), std::size_t(kMaterials));
    const auto& nodes = file.groups.at(0).nodes;
    ASSERT_EQ(nodes.size(), std::size_t(kMaterials));
    for (int i = 0; i < kMaterials; ++i) {
        // Material indices follow the order in which the render nodes were added.
        EXPECT_EQ(nodes[i].material, std::uint32_t(i));
        EXPECT_EQ(file.root.materials[i].name, nameOf(i));
    }
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        EXPECT_EQ(nodes[i].indices->widthCode, meshes[i].widthCode) << i;
        EXPECT_EQ(nodes[i].indices->values,
                  std::vector<std::uint32_t>(meshes[i].indices.begin(), meshes[i].indices.end()));
        EXPECT_EQ(nodes[i].vertices->floats, std::vector<float>(meshes[i].vertices * 3, float(i)));
    }
    // A second write of the unchanged tree yields the same bytes.
    EXPECT_EQ(test::writeModel(*m.root), bytes);
}

// A file that is mostly one large mesh, with strings in every kind of record around it.
TEST(FileFrame, GeometryHeavyModelReadsBack) {
    ModelFixture m;
    m.top->getProperties().push_back(test::makeProperty<model::FloatProperty>("weight", 2.0f));
    auto material = test::makeMaterial("hull");
    material->getTexture(0).name = "Hull.dds";
    auto node = m.addRenderNode("mesh", material);
    // 100,000 vertices of three floats, so geometry far outweighs the strings.
    constexpr std::uint32_t kVertices = 100'000;
    kx::vector<float> positions(kVertices * 3);
    kx::vector<std::uint32_t> indices(kVertices * 3);
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = float(i);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = std::uint32_t((i * 7) % kVertices);
    model::VertexFormat format;
    format[0] = 3;
    node->vertices = model::Vertices(positions, kVertices, format);
    node->indexData = model::Indices(model::PrimitiveKind::Triangles, indices);
    auto connector = make<model::Connector>();
    connector->setName("hook");
    connector->controlNode = m.top;
    m.root->connectors.push_back(connector);

    const std::vector<std::uint8_t> bytes = test::writeModel(*m.root);
    const uvk_test::File file = uvk_test::readFile(bytes);
    EXPECT_EQ(u32At(bytes, 5), file.tableLength);
    // The texture was named Hull.dds but appears as hull.dds, and every text occurs exactly once.
    for (const char* text : {"weight", "hull", "hull.dds", "CONNECTORS", "RENDER_NODES", "model::Connector"})
        EXPECT_EQ(std::count(file.strings.begin(), file.strings.end(), text), 1) << text;
    EXPECT_EQ(file.nodes[0].properties[0].floats, std::vector<float>{2.0f});
    ASSERT_EQ(file.groups.size(), 2u);
    EXPECT_EQ(file.groups[0].nodes[0].name, "hook");
    const auto& mesh = file.groups[1].nodes[0];
    EXPECT_EQ(mesh.vertices->floats, std::vector<float>(positions.begin(), positions.end()));
    EXPECT_EQ(mesh.indices->values, std::vector<std::uint32_t>(indices.begin(), indices.end()));
    EXPECT_EQ(file.root.materials.at(0).textures.at(0).second.name, "hull.dds");
    EXPECT_EQ(test::writeModel(*m.root), bytes);
}

TEST(FileFrame, RootWithoutHierarchyWritesNoNodes) {
    auto root = make<model::RootNode>();
    // With an empty transform root no node records are written.
    root->setTransformRoot({});
    EXPECT_TRUE(test::writeAndRead(*root).nodes.empty());
}

TEST(FileFrame, SameTreeGivesIdenticalBytesEveryTime) {
    ModelFixture m;
    auto material = test::makeMaterial();
    material->getTexture(0).name = "Base.dds";
    m.addRenderNode("r1", material);
    m.addRenderNode("r2", test::makeMaterial("other"));
    // One writer used twice must give the same bytes both times, and the same bytes as writeModel.
    model::ClassWriter10 writer;
    kx::vector<std::uint8_t> first, second;
    writer.write(m.root.get(), first);
    writer.write(m.root.get(), second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(test::writeModel(*m.root), std::vector<std::uint8_t>(first.begin(), first.end()));
}

TEST(FileFrame, FailureLeavesTheOutputUntouched) {
    ModelFixture m;
    auto connector = make<model::Connector>();
    connector->controlNode = make<model::Node>();  // not in the hierarchy
    m.root->connectors.push_back(connector);
    model::ClassWriter10 writer;
    kx::vector<std::uint8_t> out{1, 2, 3};
    try {
        writer.write(m.root.get(), out);
        FAIL();
    } catch (const std::out_of_range& e) {
        // The connector's control node has no entry in the hierarchy map, so the lookup throws
        // std::out_of_range with this message.
        EXPECT_STREQ(e.what(), "invalid unordered_map<K, T> key");
    }
    // The caller's buffer keeps its earlier contents when the write throws.
    EXPECT_EQ(out, (kx::vector<std::uint8_t>{1, 2, 3}));
}

TEST(FileFrame, WriterExistsForVersionTenOnly) {
    EXPECT_EQ(model::createClassWriter(10)->version(), 10);
    // Versions 0, 9, 11 and 0xFFFF all get nullptr.
    for (std::uint16_t version : {0, 9, 11, 0xFFFF})
        EXPECT_EQ(model::createClassWriter(version), nullptr) << version;
}

}  // namespace
