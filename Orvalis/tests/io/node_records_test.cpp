/*
 * Exercises the record the writer emits for each kind of node. Each test builds a model on
 * ModelFixture, writes it and parses it through test::writeAndRead, then inspects the
 * uvk_test::File: attached nodes by group name, and hierarchy nodes by their place in file.nodes
 * together with file.parents. Controls are hierarchy indices: the fixture's top node is 0, and
 * children added with addChild follow in insertion order, as the parent list {none, 0, 1} of the
 * bone test shows. Failures go through test::writeError, which returns the message of the expected
 * exception type, or an empty string when writing succeeds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/fake_lights.h"
#include "nodes/light_node.h"
#include "nodes/lod_node.h"
#include "nodes/shell_node.h"
#include "nodes/transform_node.h"
#include "writer_fixture.h"

namespace {

using test::make;
using test::ModelFixture;
using uvk_test::AttachedNode;

// A copy: the file is usually a temporary.
AttachedNode only(const uvk_test::File& file, const char* group) {
    // Throws when the group is missing or holds anything other than exactly one node, so a test
    // never reads past an empty list.
    const uvk_test::Group* g = file.group(group);
    if (!g || g->nodes.size() != 1)
        throw std::runtime_error(std::string("no single node in ") + group);
    return g->nodes[0];
}

model::Ref<model::Node> addChild(const model::Ref<model::Node>& parent, model::Ref<model::Node> child,
                                 const char* name) {
    // The child is named before insertion, so its record and any error message carry that name.
    child->setName(name);
    parent->insert(child, nullptr);
    // Returning the child lets a test use it straight away as a control node, part or bone.
    return child;
}

// --- Shared parts -------------------------------------------------------------------------------------

TEST(NodeRecords, VersionTravelsAsPropertyOfACopy) {
    // Each case gives the expected property names and class names in the written record, plus the
    // version to set on the connector.
    struct Case {
        std::uint32_t version;
        std::vector<std::string> expectedNames;
        std::vector<std::string> expectedClasses;
    };
    // These are the class names of float and unsigned properties, as the reader reports them.
    const std::string f = "model::Property<float>", u = "model::Property<unsigned int>";
    // With version 0, the node's own float named __VERSION__ is written unchanged. With version 5,
    // the written copy holds an unsigned property in that same middle place.
    for (const Case& c : {Case{0, {"a", "__VERSION__", "b"}, {f, f, f}},
                          Case{5, {"a", "__VERSION__", "b"}, {f, u, f}}}) {
        ModelFixture m;
        auto connector = make<model::Connector>();
        connector->controlNode = m.top;
        connector->setVersion(c.version);
        // A property of that name is replaced in place, whatever its class.
        for (const char* name : {"a", "__VERSION__", "b"})
            connector->getProperties().push_back(test::makeProperty<model::FloatProperty>(name, 1.0f));
        m.root->connectors.push_back(connector);

        const AttachedNode& record = only(test::writeAndRead(*m.root), "CONNECTORS");
        std::vector<std::string> names, classes;
        for (const auto& p : record.properties) {
            names.push_back(p.name);
            classes.push_back(p.className);
        }
        EXPECT_EQ(names, c.expectedNames) << c.version;
        EXPECT_EQ(classes, c.expectedClasses) << c.version;
        // version() reads 5 from the replaced property, and 0 when only the user's float of that
        // name is present.
        EXPECT_EQ(record.version(), c.version);
        // The connector's own list still holds three float properties after writing, so the
        // replacement happens only on a copy.
        EXPECT_EQ(connector->getProperties().size(), 3u);
        EXPECT_EQ(connector->getProperties()[1]->getClassName(), f);
    }
}

TEST(NodeRecords, PlainNodeWithoutVersionWritesNoProperty) {
    ModelFixture m;
    auto connector = make<model::Connector>();
    connector->setName("hook");
    connector->controlNode = m.top;
    m.root->connectors.push_back(connector);
    const AttachedNode& record = only(test::writeAndRead(*m.root), "CONNECTORS");
    EXPECT_EQ(record.className, "model::Connector");
    EXPECT_EQ(record.name, "hook");
    EXPECT_TRUE(record.properties.empty());
    // Connector records pair each control index with a reserved word of 0.
    EXPECT_EQ(record.controls, std::vector<std::uint32_t>{0});
    EXPECT_EQ(record.controlReserved, std::vector<std::uint32_t>{0});
}

// One property of each of the eleven classes goes in, and the record must list all of them in the
// same order under the same class names.
TEST(NodeRecords, EveryPropertyClassReadsBack) {
    ModelFixture m;
    auto& list = m.top->getProperties();
    list.push_back(test::makeProperty<model::FloatProperty>("f", 1.5f));
    list.push_back(test::makeProperty<model::UIntProperty>("u", 7u));
    list.push_back(test::makeProperty<model::StringProperty>("s", std::string("text")));
    list.push_back(test::makeProperty<model::Vec2fProperty>("v2", osg::Vec2f(1, 2)));
    list.push_back(test::makeProperty<model::Vec3fProperty>("v3", osg::Vec3f(1, 2, 3)));
    list.push_back(test::makeProperty<model::Vec4fProperty>("v4", osg::Vec4f(1, 2, 3, 4)));
    auto argument = make<model::ArgumentProperty>();
    argument->name = "arg";
    argument->argument = 12;
    list.push_back(argument);
    auto af = make<model::AnimatedFloatProperty>();
    af->name = "af";
    af->argument = 3;
    af->keys = {{1.0, 0.5f}, {0.0, 2.0f}};  // kept in the given order
    list.push_back(af);
    auto a2 = make<model::AnimatedVec2fProperty>();
    a2->name = "a2";
    a2->argument = 4;
    a2->keys = {{0.25, osg::Vec2f(1, 2)}};
    list.push_back(a2);
    auto a3 = make<model::AnimatedVec3fProperty>();
    a3->name = "a3";
    a3->argument = 5;
    a3->keys = {{0.5, osg::Vec3f(1, 2, 3)}};
    list.push_back(a3);
    auto a4 = make<model::AnimatedVec4fProperty>();
    a4->name = "a4";
    a4->argument = 6;
    // An animated property with no keys still writes its argument and an empty key list.
    list.push_back(a4);

    const auto read = test::writeAndRead(*m.root).nodes[0].properties;
    ASSERT_EQ(read.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(read[i].className, list[i]->getClassName());
        EXPECT_EQ(read[i].name, list[i]->name);
    }
    EXPECT_EQ(read[0].floats, std::vector<float>{1.5f});
    EXPECT_EQ(read[1].uint, 7u);
    EXPECT_EQ(read[2].text, "text");
    EXPECT_EQ(read[3].floats, (std::vector<float>{1, 2}));
    EXPECT_EQ(read[4].floats, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(read[5].floats, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(read[6].uint, 12u);
    EXPECT_EQ(read[7].uint, 3u);
    ASSERT_EQ(read[7].keys.size(), 2u);
    EXPECT_EQ(read[7].keys[0].time, 1.0);
    // Key values come back as doubles, whatever the width of the stored component.
    EXPECT_EQ(read[7].keys[0].value, std::vector<double>{0.5});
    EXPECT_EQ(read[7].keys[1].value, std::vector<double>{2.0});
    EXPECT_EQ(read[8].keys[0].value, (std::vector<double>{1, 2}));
    EXPECT_EQ(read[9].keys[0].time, 0.5);
    EXPECT_EQ(read[9].keys[0].value, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(read[10].uint, 6u);
    EXPECT_TRUE(read[10].keys.empty());
}

// --- Render, number and skin nodes ---------------------------------------------------------------------

TEST(RenderRecord, PartFormsByPartCount) {
    struct Case {
        std::size_t parts;
        std::vector<std::uint32_t> controls, reserved, damage;
    };
    // Zero parts write no controls, reserved words or damage. One part writes controls {0} and
    // damage {7} with no reserved words. Two parts write controls {0, 1}, a reserved 0 for each,
    // and 0xFFFFFFFF as the damage of the second part, which was never set.
    for (const Case& c : {Case{0, {}, {}, {}}, Case{1, {0}, {}, {7}}, Case{2, {0, 1}, {0, 0}, {7, 0xFFFFFFFFu}}}) {
        ModelFixture m;
        auto child = addChild(m.top, make<model::Node>(), "child");
        auto node = m.addRenderNode("r", test::makeMaterial());
        // resize keeps the fixture's first part when growing or shrinking, and the next lines
        // overwrite it.
        node->parts.resize(c.parts);
        if (c.parts > 0)
            node->parts[0] = {m.top, 7};
        if (c.parts > 1)
            node->parts[1] = {child};

        const AttachedNode& record = only(test::writeAndRead(*m.root), "RENDER_NODES");
        EXPECT_EQ(record.controls, c.controls) << c.parts;
        EXPECT_EQ(record.controlReserved, c.reserved) << c.parts;
        EXPECT_EQ(record.damage, c.damage) << c.parts;
        // The only material in the file is index 0, and the fixture's triangle gives three
        // vertices.
        EXPECT_EQ(record.material, 0u);
        EXPECT_EQ(record.vertices->count, 3u);
        EXPECT_FALSE(record.waterMask);
    }
}

TEST(RenderRecord, WaterMaskOnlyWithAVersion) {
    ModelFixture m;
    // Setting a water mask is what gives the render record version 1, and the mask is written only
    // with that version.
    m.addRenderNode("r", test::makeMaterial())->setWaterMask(0x15);
    const AttachedNode& record = only(test::writeAndRead(*m.root), "RENDER_NODES");
    EXPECT_EQ(record.version(), 1u);
    EXPECT_EQ(record.waterMask, 0x15u);
}

TEST(RenderRecord, IndexWidthIsTheNarrowestThatHoldsTheLargest) {
    struct Case {
        std::vector<std::uint32_t> indices;
        std::uint8_t code;
    };
    // The largest index chooses the width code. {0, 255} gives code 0, {256, 0} gives 1 because
    // 256 exceeds a byte, 65535 still gives 1, and 65536 needs code 2. An empty list gives 0.
    for (const Case& c : {Case{{}, 0}, Case{{0, 255}, 0}, Case{{256, 0}, 1}, Case{{65535, 3}, 1},
                          Case{{1, 65536}, 2}, Case{{0xFFFFFFFEu, 0}, 2}}) {
        ModelFixture m;
        m.addRenderNode("r", test::makeMaterial())->indexData = model::Indices(model::PrimitiveKind::Lines, {c.indices.begin(), c.indices.end()});
        const AttachedNode& record = only(test::writeAndRead(*m.root), "RENDER_NODES");
        EXPECT_EQ(record.indices->widthCode, c.code) << c.indices.size();
        EXPECT_EQ(record.indices->kind, model::PrimitiveKind::Lines);
        EXPECT_EQ(record.indices->values, c.indices);
    }
}

TEST(RenderRecord, VerticesAreInterleavedBySemantic) {
    ModelFixture m;
    model::VertexFormat format;
    format[model::TexCoord0] = 2;
    format[model::Position0] = 3;
    std::vector<float> interleaved;
    // Each float is 10 times the vertex number plus the field number, so vertex 2, field 3 holds
    // 23, and any reordering would show up in the comparison.
    for (int v = 0; v < 4; ++v)
        for (int f = 0; f < 5; ++f)
            interleaved.push_back(float(10 * v + f));
    m.addRenderNode("r", test::makeMaterial())->vertices =
        model::Vertices(kx::vector<float>(interleaved.begin(), interleaved.end()), 4, format);
    const AttachedNode& record = only(test::writeAndRead(*m.root), "RENDER_NODES");
    EXPECT_EQ(record.vertices->count, 4u);
    // Five floats per vertex are the two texture coordinates plus the three position floats set in
    // the format.
    EXPECT_EQ(record.vertices->floatsPerVertex, 5u);
    EXPECT_EQ(record.vertices->floats, interleaved);
}

TEST(RenderRecord, Failures) {
    {
        ModelFixture m;
        // An empty material pointer is reported as an unknown properties set, naming the node.
        m.addRenderNode("r", {});
        EXPECT_EQ(test::writeError<kx::ExtException>(*m.root), "Unknown properties set. Node: r.");
    }
    {
        ModelFixture m;
        // One extra float in the Position0 channel makes the vertex data inconsistent with its
        // count, and writing is refused.
        m.addRenderNode("r", test::makeMaterial())->vertices[model::Position0].data.push_back(1);
        EXPECT_EQ(test::writeError<kx::ExtException>(*m.root), "Vertex data is invalid.");
    }
    {
        ModelFixture m;
        // A part whose control node is not in the hierarchy fails the node-to-index lookup with
        // std::out_of_range.
        m.addRenderNode("r", test::makeMaterial())->parts[0].controlNode = make<model::Node>();
        EXPECT_EQ(test::writeError<std::out_of_range>(*m.root), "invalid unordered_map<K, T> key");
    }
}

TEST(NumberRecord, ItemsPerPartAndTooFewLists) {
    ModelFixture m;
    auto child = addChild(m.top, make<model::Node>(), "child");
    auto node = make<model::NumberNode>();
    node->setMaterial(test::makeMaterial());
    node->parts = {{m.top}, {child}};
    node->vertices = ModelFixture::triangle();
    // Each digit entry is argument0, value0, argument1, value1, so {1, 0.5, 2, 1.5} reads back
    // with argument1 2 and value1 1.5. kNoArgument passes through as written.
    node->digits = {{{1, 0.5f, 2, 1.5f}}, {{3, 2.5f, model::kNoArgument, 0.0f}, {4, 1.0f, 5, 2.0f}}};
    m.root->addRenderNode(node);

    const AttachedNode& record = only(test::writeAndRead(*m.root), "RENDER_NODES");
    EXPECT_EQ(record.className, "model::NumberNode");
    ASSERT_EQ(record.numbers.size(), 2u);
    ASSERT_EQ(record.numbers[1].size(), 2u);
    EXPECT_EQ(record.numbers[0][0].argument1, 2u);
    EXPECT_EQ(record.numbers[0][0].value1, 1.5f);
    EXPECT_EQ(record.numbers[1][0].argument1, model::kNoArgument);
    EXPECT_EQ(record.numbers[1][1].value0, 1.0f);

    // With two parts but one digit list, writing fails on the vector index, so each part needs its
    // own list.
    node->digits.pop_back();
    EXPECT_EQ(test::writeError<std::out_of_range>(*m.root), "invalid vector subscript");
}

TEST(SkinRecord, BonesDamageAndBoxOnlyWhenValid) {
    struct Case {
        model::BoundingBox box;
        bool written;
    };
    // A box with min at or below max on each axis is written, including the all-zero box. A box
    // whose min x of 2 exceeds its max x of 1 is left out, and so is kEmptyBox.
    for (const Case& c : {Case{{-1, -2, -3, 1, 2, 3}, true}, Case{{0, 0, 0, 0, 0, 0}, true},
                          Case{{2, -2, -3, 1, 2, 3}, false}, Case{model::kEmptyBox, false}}) {
        ModelFixture m;
        auto bone = addChild(m.top, make<model::Bone>(osg::Matrixd()), "bone");
        auto skin = make<model::SkinNode>();
        skin->setMaterial(test::makeMaterial());
        skin->setBoneCount(2);
        skin->setControlNode(0, bone);
        skin->setControlNode(1, bone);
        skin->damageArgument = 9;
        skin->setBoundingBox(c.box);
        skin->vertices = ModelFixture::triangle();
        skin->indexData = model::Indices(model::PrimitiveKind::Triangles, {0, 1, 2});
        m.root->addRenderNode(skin);

        const AttachedNode& record = only(test::writeAndRead(*m.root), "RENDER_NODES");
        // Both bone slots point at the same bone, which is hierarchy index 1.
        EXPECT_EQ(record.controls, (std::vector<std::uint32_t>{1, 1}));
        EXPECT_EQ(record.damage, std::vector<std::uint32_t>{9});
        EXPECT_EQ(record.box.has_value(), c.written);
        if (c.written) {
            EXPECT_EQ(*record.box, c.box);
        }
        EXPECT_EQ(record.indices->values, (std::vector<std::uint32_t>{0, 1, 2}));
    }
}

// A bone slot that is never set is not found in the hierarchy, so the index lookup throws.
TEST(SkinRecord, EmptyBoneSlotIsOutsideTheHierarchy) {
    ModelFixture m;
    auto skin = make<model::SkinNode>();
    skin->setMaterial(test::makeMaterial());
    skin->setBoneCount(1);
    m.root->addRenderNode(skin);
    EXPECT_EQ(test::writeError<std::out_of_range>(*m.root), "invalid unordered_map<K, T> key");
}

// --- Shells -------------------------------------------------------------------------------------------

TEST(ShellRecords, ShellSkinBoxWithoutVersionIsFound) {
    // The shell skin record is written with version 0, yet the reader still finds the box whenever
    // one was set.
    for (bool withBox : {true, false}) {
        ModelFixture m;
        auto bone = addChild(m.top, make<model::Bone>(osg::Matrixd()), "bone");
        auto shell = make<model::ShellSkinNode>();
        shell->setName("skin shell");
        // The shell skin holds bones through the IBone interface, so the Bone child is cast to it.
        shell->bones = {dynamic_cast<model::IBone*>(bone.get())};
        shell->damageArgument = 4;
        if (withBox)
            shell->setBoundingBox({-1, -1, -1, 1, 1, 1});
        shell->vertexFormat[0] = 3;
        shell->vertices = ModelFixture::triangle();
        shell->indexData = model::Indices(model::PrimitiveKind::Triangles, {2, 1, 0});
        m.root->addShellNode(shell);

        const AttachedNode& record = only(test::writeAndRead(*m.root), "SHELL_NODES");
        EXPECT_EQ(record.version(), 0u);
        EXPECT_EQ(record.controls, std::vector<std::uint32_t>{1});
        EXPECT_EQ(record.damage, std::vector<std::uint32_t>{4});
        EXPECT_EQ(record.box.has_value(), withBox);
        EXPECT_EQ((*record.vertexFormat)[0], 3);
        // Three vertices of three floats give nine floats.
        EXPECT_EQ(record.vertices->floats.size(), 9u);
        EXPECT_EQ(record.indices->values, (std::vector<std::uint32_t>{2, 1, 0}));
    }
}

TEST(ShellRecords, ShellAndSegments) {
    ModelFixture m;
    auto child = addChild(m.top, make<model::Node>(), "child");
    auto shell = make<model::ShellNode>();
    shell->controlNode = child;
    model::VertexFormat format;
    format[0] = 3;
    shell->setGeometry(format, ModelFixture::triangle(), model::Indices(model::PrimitiveKind::Triangles, {0, 1, 2}));
    m.root->addShellNode(shell);
    auto segments = make<model::SegmentsNode>();
    segments->controlNode = m.top;
    // Each segment is two points, written as six floats.
    segments->setSegments({{{1, 2, 3}, {4, 5, 6}}, {{-1, 0, 0}, {0, 0, 0}}});
    m.root->addShellNode(segments);

    const uvk_test::File file = test::writeAndRead(*m.root);
    const auto& nodes = file.group("SHELL_NODES")->nodes;
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].className, "model::ShellNode");
    // The shell is controlled by the child at index 1 and the segments node by the top node at 0,
    // both in the same SHELL_NODES group.
    EXPECT_EQ(nodes[0].controls, std::vector<std::uint32_t>{1});
    EXPECT_EQ(nodes[0].indices->values.size(), 3u);
    EXPECT_EQ(nodes[1].className, "model::SegmentsNode");
    EXPECT_EQ(nodes[1].controls, std::vector<std::uint32_t>{0});
    EXPECT_EQ(nodes[1].segments, (std::vector<std::array<float, 6>>{{1, 2, 3, 4, 5, 6}, {-1, 0, 0, 0, 0, 0}}));
}

TEST(ShellRecords, MissingControlNodeIsNamed) {
    // Both shell kinds, held through BaseShellNode, give the same error naming the node when no
    // control node is set.
    for (auto shell : {model::Ref<model::BaseShellNode>(make<model::ShellNode>()),
                       model::Ref<model::BaseShellNode>(make<model::SegmentsNode>())}) {
        ModelFixture m;
        shell->setName("hull");
        m.root->addShellNode(shell);
        EXPECT_EQ(test::writeError<kx::ExtException>(*m.root), "Control node isn't set. BaseShellNode: hull.");
    }
}

TEST(ConnectorRecord, MissingControlNodeIsALookupFailure) {
    ModelFixture m;
    // A connector without a control node fails the index lookup instead of getting a named
    // message.
    m.root->connectors.push_back(make<model::Connector>());
    EXPECT_EQ(test::writeError<std::out_of_range>(*m.root), "invalid unordered_map<K, T> key");
}

// --- Lights -------------------------------------------------------------------------------------------

TEST(LightRecord, SevenOrTenParameters) {
    // A plain light writes version 2 and seven parameters. Setting a light type and a density
    // factor raises it to version 3 with ten parameters and a light type byte.
    for (bool extended : {false, true}) {
        ModelFixture m;
        auto light = make<model::LightNode>();
        light->controlNode = m.top;
        light->spot = 1;
        light->brightness = test::makeProperty<model::FloatProperty>("brightness", 2.5f);
        if (extended) {
            light->setLightType(1);
            light->setDensityFactor(test::makeProperty<model::FloatProperty>("densityFactor", 0.5f));
        }
        m.root->lightNodes.push_back(light);

        const AttachedNode& record = only(test::writeAndRead(*m.root), "LIGHT_NODES");
        EXPECT_EQ(record.version(), extended ? 3u : 2u);
        EXPECT_EQ(record.spot, 1);
        EXPECT_EQ(record.controls, std::vector<std::uint32_t>{0});
        std::vector<std::string> names;
        for (const auto& p : record.lightParameters)
            names.push_back(p.name);
        std::vector<std::string> expected{"color", "brightness", "phi", "theta", "distance", "specularAmount",
                                          "softness"};
        if (extended)
            expected.insert(expected.end(), {"radiusFactor", "densityFactor", "nearDistance"});
        EXPECT_EQ(record.lightParameterCount, expected.size());
        EXPECT_EQ(names, expected);
        // Brightness is parameter 1 in both layouts, so 2.5 reads back there.
        EXPECT_EQ(record.lightParameters[1].floats, std::vector<float>{2.5f});
        EXPECT_EQ(record.lightType, extended ? std::optional<std::uint8_t>(1) : std::nullopt);
        if (extended) {
            // densityFactor is the ninth parameter, index 8, of the extended layout.
            EXPECT_EQ(record.lightParameters[8].floats, std::vector<float>{0.5f});
        }
        // A light whose texture has no name writes no texture.
        EXPECT_FALSE(record.lightTexture);
    }
}

TEST(LightRecord, TextureWhenNamed) {
    ModelFixture m;
    auto light = make<model::LightNode>();
    light->controlNode = m.top;
    light->texture.name = "Glow.PNG";
    light->texture.addressU = 4;
    m.root->lightNodes.push_back(light);
    const AttachedNode& record = only(test::writeAndRead(*m.root), "LIGHT_NODES");
    ASSERT_TRUE(record.lightTexture);
    // The light texture name is lower-cased like material textures, and an unset parameter reads
    // 0xFFFFFFFF.
    EXPECT_EQ(record.lightTexture->name, "glow.png");
    EXPECT_EQ(record.lightTexture->addressU, 4u);
    EXPECT_EQ(record.lightTexture->parameter, 0xFFFFFFFFu);
}

// --- Fake lights --------------------------------------------------------------------------------------

model::FakeOmniLight omni(double x, std::uint32_t control) {
    // Gives each field a distinct value so the tests can trace it into the record.
    model::FakeOmniLight light;
    light.position[0] = x;
    light.texCoordsLB[1] = 0.25f;
    light.texCoordsRT[0] = 0.75f;
    light.size = 2.0f;
    // controlIndex selects an entry of the node's own control list, not a hierarchy index.
    light.controlIndex = control;
    return light;
}

TEST(FakeLightRecords, OmniEntries) {
    ModelFixture m;
    auto child = addChild(m.top, make<model::Node>(), "child");
    auto node = make<model::FakeOmniLightsNode>();
    node->setMaterial(test::makeMaterial());
    // The control list is {child, top}, so the record's controls read {1, 0}, each with a reserved
    // 0.
    node->controlNodes = {child, m.top};
    node->lights = {omni(1, 0), omni(-3, 1)};
    m.root->addRenderNode(node);

    const AttachedNode& record = only(test::writeAndRead(*m.root), "RENDER_NODES");
    EXPECT_EQ(record.controls, (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(record.controlReserved, (std::vector<std::uint32_t>{0, 0}));
    ASSERT_EQ(record.lights.size(), 2u);
    EXPECT_EQ(record.lights[1].position[0], -3.0);
    EXPECT_EQ(record.lights[1].lb[1], 0.25f);
    EXPECT_EQ(record.lights[1].rt[0], 0.75f);
    EXPECT_EQ(record.lights[1].size, 2.0f);
    // omni(-3, 1) points at control entry 1, the top node, and the record keeps the entry number 1
    // rather than the top node's hierarchy index 0.
    EXPECT_EQ(record.lights[1].controlEntry, 1u);
    EXPECT_FALSE(record.animationArgument);
}

TEST(FakeLightRecords, AnimatedOmniSampleChecks) {
    struct Case {
        std::size_t lights;
        std::size_t floats;
        std::uint32_t argument;
        std::string error;
    };
    const std::string argumentError =
        "Argument of animated fake omni lights must be valid. Node id: model::AnimatedFakeOmniLightsNode.";
    const std::string sizeError = "Invalid data size. Node id: model::AnimatedFakeOmniLightsNode.";
    // With two lights, 256 and 257 floats pass and 255 is refused. With no lights, only an empty
    // sample list passes. A missing argument is refused before the size is judged.
    for (const Case& c : {Case{2, 256, 5, ""}, Case{2, 257, 5, ""}, Case{2, 255, 5, sizeError},
                          Case{1, 128, model::kNoArgument, argumentError}, Case{0, 0, 5, ""},
                          Case{0, 3, 5, sizeError}}) {
        ModelFixture m;
        auto node = make<model::AnimatedFakeOmniLightsNode>();
        node->setMaterial(test::makeMaterial());
        node->controlNodes = {m.top};
        node->lights.assign(c.lights, omni(0, 0));
        node->argument = c.argument;
        for (std::size_t i = 0; i < c.floats; ++i)
            node->animationData.push_back(float(i));
        m.root->addRenderNode(node);

        const std::string label = std::to_string(c.lights) + " lights, " + std::to_string(c.floats) + " floats";
        // writeError runs first, and only the cases that pass are then written and read back.
        EXPECT_EQ(test::writeError<kx::ExtException>(*m.root), c.error) << label;
        if (!c.error.empty())
            continue;
        const AttachedNode& record = only(test::writeAndRead(*m.root), "RENDER_NODES");
        EXPECT_EQ(record.animationArgument, 5u) << label;
        // Every passing case reports 128 samples per light.
        EXPECT_EQ(record.samplesPerLight, 128u) << label;
        EXPECT_EQ(record.samples.size(), c.floats) << label;
        if (c.floats > 0) {
            EXPECT_EQ(record.samples.back(), float(c.floats - 1)) << label;
        }
    }
}

model::FakeSpotLight spot(double x) {
    model::FakeSpotLight light;
    // Assigning through the base reference copies only the omni fields into the spot light and
    // leaves the back fields for the next lines.
    static_cast<model::FakeOmniLight&>(light) = omni(x, 0);
    light.texCoordsRTBack[1] = 0.5f;
    light.hasBackTexCoords = 1;
    return light;
}

TEST(FakeLightRecords, SpotDirectionsOnlyWithVersionTwo) {
    const osg::Vec3f directions[] = {{0, 0, 1}, {0, 1, 0}};
    for (std::uint32_t version : {1u, 2u}) {
        ModelFixture m;
        auto node = make<model::FakeSpotLightsNode>();
        node->setMaterial(test::makeMaterial());
        // Each control pairs a node with a direction, and the record writes that direction in both
        // versions.
        node->controls = {{m.top, osg::Vec3f(1, 0, 0)}};
        node->setLights({spot(1), spot(2)});
        node->setDirections({directions, 2});
        node->setVersion(version);  // version 1 keeps the directions but does not write them
        m.root->addRenderNode(node);

        const AttachedNode& record = only(test::writeAndRead(*m.root), "RENDER_NODES");
        EXPECT_EQ(record.controlDirections, (std::vector<std::array<float, 3>>{{1, 0, 0}}));
        ASSERT_EQ(record.lights.size(), 2u);
        EXPECT_EQ(record.lights[1].position[0], 2.0);
        EXPECT_EQ(record.lights[1].rtBack[1], 0.5f);
        EXPECT_EQ(record.lights[1].hasBack, 1);
        if (version == 2) {
            EXPECT_EQ(record.directions, (std::vector<std::array<float, 3>>{{0, 0, 1}, {0, 1, 0}}));
        } else {
            EXPECT_FALSE(record.directions);
        }
    }
}

TEST(FakeLightRecords, SpotDirectionCountMustMatch) {
    ModelFixture m;
    auto node = make<model::AnimatedFakeSpotLightsNode>();
    node->setMaterial(test::makeMaterial());
    // The control entry is filled by index, with no push.
    node->controls[0].controlNode = m.top;
    node->setLights({spot(1), spot(2)});
    const osg::Vec3f one[] = {{0, 0, 1}};
    node->setDirections({one, 1});
    node->argument = 2;
    // Two lights with 256 samples satisfy the sample checks, so the direction count is the only
    // fault left.
    node->animationData.assign(256, 0.0f);
    m.root->addRenderNode(node);
    EXPECT_EQ(test::writeError<kx::ExtException>(*m.root),
              "FakeSpotLightsNode's directions array != the number of lights. Node id: "
              "model::AnimatedFakeSpotLightsNode.");

    // Giving a direction for each light makes the same node write.
    const osg::Vec3f two[] = {{0, 0, 1}, {1, 0, 0}};
    node->setDirections({two, 2});
    const AttachedNode& record = only(test::writeAndRead(*m.root), "RENDER_NODES");
    EXPECT_EQ(record.className, "model::AnimatedFakeSpotLightsNode");
    EXPECT_EQ(record.directions->size(), 2u);
    EXPECT_EQ(record.animationArgument, 2u);
    EXPECT_EQ(record.samples.size(), 256u);

    // Dropping the argument on the spot variant triggers the omni-light argument error, naming the
    // spot class.
    node->argument = model::kNoArgument;
    EXPECT_EQ(test::writeError<kx::ExtException>(*m.root),
              "Argument of animated fake omni lights must be valid. Node id: model::AnimatedFakeSpotLightsNode.");
}

TEST(FakeLightRecords, Spot3ControlsAndVertices) {
    ModelFixture m;
    auto child = addChild(m.top, make<model::Node>(), "child");
    auto node = make<model::FakeSpotLights3Node>();
    node->setMaterial(test::makeMaterial());
    // The control order {top, child} gives {0, 1}, and this node writes no reserved words.
    node->controlNodes = {m.top, child};
    node->vertices = ModelFixture::triangle();
    m.root->addRenderNode(node);
    const AttachedNode& record = only(test::writeAndRead(*m.root), "RENDER_NODES");
    EXPECT_EQ(record.controls, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_TRUE(record.controlReserved.empty());
    EXPECT_EQ(record.vertices->count, 3u);
}

// --- Hierarchy nodes ----------------------------------------------------------------------------------

TEST(HierarchyRecords, AnimationNodeStoredTypeKeepsAllChannelLists) {
    struct Case {
        int position, rotation, scale;
        const char* className;
    };
    // The stored class follows the channels present: position alone gives ArgPositionNode,
    // rotation alone ArgRotationNode, scale alone or no channel ArgScaleNode, and more than one
    // kind ArgAnimationNode. Every class keeps all three channel lists.
    for (const Case& c : {Case{1, 0, 0, "model::ArgPositionNode"}, Case{0, 1, 0, "model::ArgRotationNode"},
                          Case{0, 0, 1, "model::ArgScaleNode"}, Case{0, 0, 0, "model::ArgScaleNode"},
                          Case{1, 1, 0, "model::ArgAnimationNode"}, Case{1, 1, 1, "model::ArgAnimationNode"}}) {
        ModelFixture m;
        auto node = make<model::ArgAnimationNode>();
        node->position = {1, 2, 3};
        node->rotation = osg::Quat(0.1, 0.2, 0.3, 0.9);
        node->scale = {2, 2, 2};
        node->matrix = osg::Matrixd::translate(5, 0, 0);
        if (c.position)
            node->positionChannels.push_back({1, {{0.0, {1, 1, 1}}, {1.0, {2, 2, 2}}}});
        if (c.rotation)
            node->rotationChannels.push_back({2, {{0.5, osg::Quat(0, 0, 0, 1)}}});
        if (c.scale)
            node->scaleChannels.push_back({3, {{0.0, osg::Quat(0, 0, 1, 0)}}, {{0.0, {3, 3, 3}}, {1.0, {4, 4, 4}}}});
        addChild(m.top, node, "anim");

        // Index 1 is the animation node, the first child of the top node.
        const uvk_test::HierarchyNode record = test::writeAndRead(*m.root).nodes[1];
        EXPECT_EQ(record.className, c.className);
        EXPECT_EQ(record.positionChannels.size(), std::size_t(c.position)) << c.className;
        EXPECT_EQ(record.rotationChannels.size(), std::size_t(c.rotation)) << c.className;
        EXPECT_EQ(record.scaleChannels.size(), std::size_t(c.scale)) << c.className;
        // translate(5, 0, 0) puts 5 in matrix element 12.
        EXPECT_EQ((*record.matrix)[12], 5.0);
        EXPECT_EQ(record.basePosition, (std::array<double, 3>{1, 2, 3}));
        EXPECT_EQ(record.baseRotation, (std::array<double, 4>{0.1, 0.2, 0.3, 0.9}));
        // No scale orientation is set, and it reads back as the identity quaternion {0, 0, 0, 1}.
        EXPECT_EQ(record.baseScaleOrientation, (std::array<double, 4>{0, 0, 0, 1}));
        EXPECT_EQ(record.baseScale, (std::array<double, 3>{2, 2, 2}));
        if (c.position) {
            EXPECT_EQ(record.positionChannels[0].argument, 1u);
            EXPECT_EQ(record.positionChannels[0].keys[1].value, (std::vector<double>{2, 2, 2}));
        }
        if (c.scale) {
            EXPECT_EQ(record.scaleChannels[0].keys[0].value, (std::vector<double>{0, 0, 1, 0}));
            EXPECT_EQ(record.scaleChannels[0].scaleKeys[1].time, 1.0);
        }
        // Animation nodes that are not bones write no inverse bind matrix.
        EXPECT_FALSE(record.inverseBind);
    }
}

TEST(HierarchyRecords, ChannelWithoutArgumentIsRefused) {
    for (const char* channel : {"position", "rotation", "scale"}) {
        ModelFixture m;
        auto node = make<model::ArgAnimationNode>();
        // A resized channel keeps its default argument, which the writer refuses, naming the node
        // and the channel.
        if (channel == std::string("position"))
            node->positionChannels.resize(1);
        else if (channel == std::string("rotation"))
            node->rotationChannels.resize(1);
        else
            node->scaleChannels.resize(1);
        addChild(m.top, node, "door");
        EXPECT_EQ(test::writeError<kx::ExtException>(*m.root),
                  std::string("Node 'door' has invalid ") + channel + " handle.");
    }
}

TEST(HierarchyRecords, BonesCarryTheirInverseBindMatrix) {
    ModelFixture m;
    auto bone = make<model::Bone>(osg::Matrixd::translate(1, 0, 0));
    bone->setInverseBindMatrix(osg::Matrixd::translate(0, -7, 0));
    addChild(m.top, bone, "bone");
    auto animation = make<model::ArgAnimationNode>();
    animation->positionChannels.push_back({4, {}});
    // The animated bone takes its channels from the animation node, so argument 4 shows up in its
    // record.
    auto animatedBone = make<model::ArgAnimatedBone>(*animation);
    animatedBone->setInverseBindMatrix(osg::Matrixd::translate(0, 0, -9));
    addChild(bone, animatedBone, "animated bone");

    const uvk_test::File file = test::writeAndRead(*m.root);
    EXPECT_EQ(file.nodes[1].className, "model::Bone");
    EXPECT_EQ((*file.nodes[1].matrix)[12], 1.0);
    // translate(0, -7, 0) puts -7 in element 13, and translate(0, 0, -9) puts -9 in element 14.
    EXPECT_EQ((*file.nodes[1].inverseBind)[13], -7.0);
    EXPECT_EQ(file.nodes[2].className, "model::ArgAnimatedBone");
    EXPECT_EQ(file.nodes[2].positionChannels[0].argument, 4u);
    EXPECT_EQ((*file.nodes[2].inverseBind)[14], -9.0);
    // The top node has no parent, the bone's parent is 0, and the animated bone's parent is 1.
    EXPECT_EQ(file.parents, (std::vector<std::uint32_t>{0xFFFFFFFFu, 0, 1}));
}

TEST(HierarchyRecords, VisibilityLodAndBillboard) {
    ModelFixture m;
    auto visibility = make<model::ArgVisibilityNode>();
    // Each visibility entry is an argument with a list of ranges, and the entry for 8 has none.
    visibility->getEntries() = {{3, {{0.0, 0.5}, {0.75, 1.0}}}, {8, {}}};
    addChild(m.top, visibility, "vis");
    auto lod = make<model::LodNode>();
    lod->getRanges() = {{0.0, 100.0}, {100.0, 400.0}};
    addChild(m.top, lod, "lod");
    auto billboard = make<model::BillboardNode>();
    billboard->firstSetting = 0x1FF;  // only the low byte is stored
    billboard->secondSetting = 2;
    billboard->matrix = osg::Matrixd::translate(0, 3, 0);
    billboard->vectorSetting = {1.0, 0.0, -2.0};
    addChild(m.top, billboard, "bb");

    const uvk_test::File file = test::writeAndRead(*m.root);
    const auto& vis = file.nodes[1];
    ASSERT_EQ(vis.visibility.size(), 2u);
    EXPECT_EQ(vis.visibility[0].argument, 3u);
    EXPECT_EQ(vis.visibility[0].ranges, (std::vector<std::pair<double, double>>{{0.0, 0.5}, {0.75, 1.0}}));
    EXPECT_TRUE(vis.visibility[1].ranges.empty());
    EXPECT_EQ(file.nodes[2].lodRanges, (std::vector<std::pair<double, double>>{{0.0, 100.0}, {100.0, 400.0}}));
    const auto& bb = file.nodes[3];
    EXPECT_EQ(bb.className, "model::BillboardNode");
    // A billboard node is written with version 1.
    EXPECT_EQ(bb.version(), 1u);
    EXPECT_EQ(bb.billboardSettings, (std::array<std::uint8_t, 2>{0xFF, 2}));
    EXPECT_EQ((*bb.matrix)[13], 3.0);
    std::array<double, 3> tail;
    // The first 24 bytes of the tail hold vectorSetting as three doubles.
    std::memcpy(tail.data(), bb.billboardTail.data(), 24);
    EXPECT_EQ(tail, (std::array<double, 3>{1.0, 0.0, -2.0}));
}

TEST(HierarchyRecords, NumberRootLeftInTheTreeIsAPlainNode) {
    ModelFixture m;
    // A TmpNumberRoot left in the hierarchy is written as a plain node under its own class name.
    addChild(m.top, make<model::TmpNumberRoot>(), "digits");
    const uvk_test::File file = test::writeAndRead(*m.root);
    EXPECT_EQ(file.nodes[1].className, "model::TmpNumberRoot");
}

}  // namespace
