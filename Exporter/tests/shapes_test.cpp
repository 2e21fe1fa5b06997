/*
 * Tests the shape exporters against a host scene built in memory: collision lines, line shapes and
 * their materials, box helpers and the time scale, connectors, lod and number group roots, and the
 * origin marker. The ShapesTest fixture wires a ShapeExportContext to the model's root, to a
 * FakeMaterialSource that records every material request, and to an exportNode callback that
 * records each walked child and adds a named transform node for it. Each test calls one export
 * function and then checks what landed in root and parent, the user settings and the export error
 * list. TearDown clears the errors, the time scale, the hidden-object setting and the host,
 * because later tests read all of these.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <osg/Vec3d>

#include "class_registry.h"
#include "host/interface.h"
#include "host/scene.h"
#include "host/shape.h"
#include "host/testing/reset.h"
#include "host/texmap.h"
#include "kx/exception.h"
#include "materials/mtl_keeper.h"
#include "kx/utf8.h"
#include "nodes/lod_node.h"
#include "nodes/transform_node.h"
#include "properties.h"
#include "settings/user_settings.h"
#include "shapes/box_helpers.h"
#include "shapes/collision_line.h"
#include "shapes/connector_export.h"
#include "shapes/group_roots.h"
#include "shapes/origin_marker.h"
#include "shapes/line_shape.h"
#include "support/export_messages.h"
#include "support/model_fixture.h"
#include "support/test_material_attrib.h"
#include "support/user_text_fixture.h"
#include "support/fake_material_source.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ShapesTest : public ::testing::Test, public ModelUnderConstruction {
protected:
    void SetUp() override {
        // The exporters read the root and the material lookup from the context, so both must be
        // set before any export call; going through keeper.source() lets keeper.requests and
        // keeper.of() see every lookup.
        context.root = root;
        context.materials = keeper.source();
        // The walk's stand-in: a named transform node per exported child, none for a child named "broken".
        context.exportNode = [this](const model::Ref<model::Node>& under, INode* child, const float box[6]) {
            exported.push_back(wide_to_utf8(child->GetName()));
            // Only box[0] is kept. With skinBox starting at 7, each walked child adds a 7, which
            // is how the lod test checks for {7, 7}.
            skinBoxes.push_back(box[0]);
            if (exported.back() == "broken")
                return;
            auto node = model::ClassRegistry::instance().create<model::TransformNode>();
            node->setName(exported.back().c_str());
            under->insert(node, {});
        };
        exportErrorList().clear();
    }
    // UserSettings is reached through instance(), so a time scale or hidden-object flag set by one
    // test would carry into the next if it were not put back here.
    void TearDown() override {
        exportErrorList().clear();
        UserSettings::instance().setTimeScale(false, 1.0);
        UserSettings::instance().setExportHiddenObjects(false);
        hoststub::testing::reset_host();
    }

    INode* addNode(const char16_t* name, INode* under = nullptr) { return scene.create_node(name, under); }
    // Builds a property of class P through the class registry. The class, not only the name,
    // decides how the exporters read it: maxFrame counts only as a FloatProperty.
    template <class P, class V>
    static model::Ref<model::IProperty> property(const char* name, const V& value) {
        auto result = model::ClassRegistry::instance().create<P>();
        result->name = name;
        result->value = value;
        return result;
    }
    // Names in the node's child order, used to check how lod and number roots order their
    // children.
    static std::vector<std::string> childNames(const model::Node& node) {
        std::vector<std::string> names;
        for (const auto& child : node.children())
            names.push_back(child->getName());
        return names;
    }

    hoststub::Scene scene;
    ShapeExportContext context;
    FakeMaterialSource keeper;
    std::vector<std::string> exported;
    std::vector<float> skinBoxes;
    // Passed to the group roots as the box each walked child gets; its first value, 7, is what
    // skinBoxes records.
    const float skinBox[6] = {7, 0, 0, 8, 1, 1};
};

TEST_F(ShapesTest, CollisionLinesBecomeOneSegmentPerPieceUnderTheObjectOffset) {
    INode* node = addNode(u"Fence");
    node->SetObjectOffset(TransMatrix(Point3(0, 0, 5)));
    ShapeObject shape;
    // The closed rectangle gives four segments, the last one joining (0,1,0) back to (0,0,0). The
    // open piece below has two knots at one point and still yields one zero-length segment, so
    // there are 5 in all.
    shape.AddCurve(rectangleCurve());
    ShapeCurve open;
    open.knots = {ShapeKnot(Point3(9, 9, 9)), ShapeKnot(Point3(9, 9, 9))};
    shape.AddCurve(open);
    // Adds a segments node to root->shellNodes and a transform under parent, named after the node,
    // that carries the object offset.
    exportCollisionLine(context, parent, node, &shape, 0);

    ASSERT_EQ(root->shellNodes.size(), 1u);
    auto* segments = dynamic_cast<model::SegmentsNode*>(root->shellNodes[0].get());
    ASSERT_NE(segments, nullptr);
    EXPECT_STREQ(segments->getName(), "Fence");
    ASSERT_EQ(segments->segments.size(), 5u);
    const osg::Vec3f expected[][2] = {{{0, 0, 0}, {2, 0, 0}}, {{2, 0, 0}, {2, 1, 0}}, {{2, 1, 0}, {0, 1, 0}},
                                      {{0, 1, 0}, {0, 0, 0}}, {{9, 9, 9}, {9, 9, 9}}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(segments->segments[i].from, expected[i][0]) << i;
        EXPECT_EQ(segments->segments[i].to, expected[i][1]) << i;
    }
    auto* transform = dynamic_cast<model::TransformNode*>(parent->getLastChild());
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(segments->controlNode.get(), transform);
    EXPECT_STREQ(transform->getName(), "Fence");
    // The origin maps to the offset (0,0,5). The segment points themselves stay unshifted, because
    // the offset lives only on the control transform.
    EXPECT_EQ(osg::Vec3d(0, 0, 0) * transform->matrix, osg::Vec3d(0, 0, 5));

    // A shape without pieces adds neither a shell node nor a transform, which is why both counts
    // stay at 1.
    ShapeObject empty;
    exportCollisionLine(context, parent, addNode(u"Nothing"), &empty, 0);
    EXPECT_EQ(root->shellNodes.size(), 1u);
    EXPECT_EQ(parent->children().size(), 1u);
}

// A point matches a stored vertex when both position and colour are close. A difference of about
// 9e-7 in position or 9e-6 in colour still matches index 0. A difference of 3e-6 in position or
// 2e-5 in colour makes a new vertex. The repeat of 3.000003 matches the vertex stored at index 1,
// so lookups compare against stored vertices.
TEST(FindOrAddLineVertexTest, PointsAndColoursWithinTheirTolerancesAreOneVertex) {
    kx::vector<LineVertex> vertices;
    const osg::Vec3f red(1, 0, 0);
    EXPECT_EQ(findOrAddLineVertex(vertices, {{1, 2, 3}, red}), 0u);
    EXPECT_EQ(findOrAddLineVertex(vertices, {{1.0000009f, 2, 3}, red}), 0u);
    EXPECT_EQ(findOrAddLineVertex(vertices, {{1, 2, 3}, {0.999991f, 0, 0}}), 0u);
    EXPECT_EQ(findOrAddLineVertex(vertices, {{1, 2, 3.000003f}, red}), 1u);
    EXPECT_EQ(findOrAddLineVertex(vertices, {{1, 2, 3}, {1, 0.00002f, 0}}), 2u);
    EXPECT_EQ(findOrAddLineVertex(vertices, {{1, 2, 3.000003f}, red}), 1u);
    EXPECT_EQ(vertices.size(), 3u);
}

TEST_F(ShapesTest, LineShapesShareTheirEndPointsAndTakeTheWireColour) {
    INode* node = addNode(u"Wire");
    // With red in the low byte, 0x0080FF gives the colour (1, 128/255, 0), which is the (1, g, 0)
    // seen after each position below.
    node->SetWireColor(0x0080FF);
    Mtl* material = scene.create_material(u"Lines");
    node->SetMtl(material);
    node->SetObjectOffset(TransMatrix(Point3(0, 0, 5)));
    ShapeObject shape;
    shape.AddCurve(rectangleCurve());
    exportLineShape(context, parent, node, &shape, 0);

    ASSERT_EQ(root->renderNodes.size(), 1u);
    auto* lines = dynamic_cast<model::RenderNode*>(root->renderNodes[0].get());
    ASSERT_NE(lines, nullptr);
    EXPECT_STREQ(lines->getName(), "Wire");
    EXPECT_EQ(lines->indexData.kind, model::PrimitiveKind::Lines);
    // The four corners are shared: each index pair joins a corner to the next, and the last pair
    // closes back to 0, so there are 4 vertices rather than 8.
    EXPECT_EQ(lines->indexData.indices, (kx::vector<std::uint32_t>{0, 1, 1, 2, 2, 3, 3, 0}));
    const float g = float(128 / 255.0);
    // Each vertex is 7 floats: the position as 4 components with a trailing 0, then the colour as
    // 3. This matches the Position0 = 4 and Color0 = 3 format checked below.
    EXPECT_EQ(lines->vertices.getInterleaved(), (kx::vector<float>{0, 0, 0, 0, 1, g, 0, 2, 0, 0, 0, 1, g, 0,
                                                                   2, 1, 0, 0, 1, g, 0, 0, 1, 0, 0, 1, g, 0}));
    // One lookup per export, asking for object kind 2 and naming the node class as
    // "model::RenderNode".
    ASSERT_EQ(keeper.requests.size(), 1u);
    EXPECT_EQ(keeper.requests[0].objectKind, 2u);
    EXPECT_EQ(keeper.requests[0].nodeClassName, "model::RenderNode");
    // A copy of the keeper's material carries the line format; the shared one keeps its own.
    auto* own = dynamic_cast<const model::PropertiesSet*>(lines->getMaterial().get());
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &keeper.of(material));
    EXPECT_EQ(own->name, "Lines");
    for (std::uint32_t semantic = 0; semantic < model::kVertexSemanticCount; ++semantic) {
        const int expected = semantic == model::Position0 ? 4 : semantic == model::Color0 ? 3 : 0;
        EXPECT_EQ(own->vertexFormat[semantic], expected) << semantic;
    }
    // The shared material still has no colour channel, so the line format was written only on the
    // copy the render node holds.
    EXPECT_EQ(keeper.of(material).vertexFormat[model::Color0], 0);
    auto* transform = dynamic_cast<model::TransformNode*>(parent->getLastChild());
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(lines->getControlNode(0).get(), transform);
    EXPECT_STREQ(transform->getName(), "Wire");
    EXPECT_EQ(osg::Vec3d(0, 0, 0) * transform->matrix, osg::Vec3d(0, 0, 5));
}

TEST_F(ShapesTest, LineShapesWithoutPiecesOrMaterialAreLeftOut) {
    ShapeObject empty, shape;
    shape.AddCurve(rectangleCurve());
    INode* node = addNode(u"Wire");
    node->SetMtl(scene.create_material(u"Lines"));
    // Without pieces nothing is made. The next call has pieces, but FakeMaterialSource returns no
    // material for a host material named "none", so that line is left out too, and neither case
    // reports an error.
    exportLineShape(context, parent, node, &empty, 0);
    node->SetMtl(scene.create_material(u"none"));
    exportLineShape(context, parent, node, &shape, 0);
    EXPECT_TRUE(root->renderNodes.empty());
    EXPECT_EQ(parent->getFirstChild(), nullptr);
    EXPECT_THAT(exportErrorList(), IsEmpty());
}

TEST_F(ShapesTest, LineShapesRefuseMaterialsWithTextureCoordinates) {
    INode* node = addNode(u"Wire");
    Mtl* material = scene.create_material(u"Painted");
    node->SetMtl(material);
    ShapeObject shape;
    shape.AddCurve(rectangleCurve());
    exportLineShape(context, parent, node, &shape, 0);  // the keeper makes its material
    // The first export's render node and transform are removed here, so the checks after the throw
    // can show that the failing export left nothing behind.
    root->renderNodes.clear();
    parent->remove(model::Ref<model::Node>(parent->getFirstChild()));
    // Setting an entry of textureChannels on the shared material makes it count as having texture
    // coordinates, which the line export refuses.
    keeper.of(material).textureChannels[12] = 0;
    try {
        exportLineShape(context, parent, node, &shape, 0);
        ADD_FAILURE() << "no exception";
    } catch (const kx::ExtException& e) {
        // The message names both the node and the material.
        EXPECT_STREQ(e.what(), "Unable to export line object 'Wire'. The line cannot be exported because it has been "
                               "assigned a material 'Painted' with texture coordinates.");
    }
    EXPECT_TRUE(root->renderNodes.empty());
    EXPECT_EQ(parent->getFirstChild(), nullptr);
}

// The line export over the exporter's own material keeper.
class LineShapeKeeperTest : public UserTextTest, public ModelUnderConstruction {
protected:
    // Unlike ShapesTest, the materials come from a real MtlKeeper built on material attribute
    // data, so the shared material here has the keeper's own vertex format.
    void SetUp() override {
        UserTextTest::SetUp();
        context.root = root;
        context.materials = [this](Mtl* material, std::uint32_t kind, const char* nodeClass, INode* node) {
            return keeper.getMaterial(material, kind, nodeClass, node);
        };
    }

    hoststub::Scene scene;
    MtlKeeper keeper;
    ShapeExportContext context;
};

TEST_F(LineShapeKeeperTest, TheKeepersLineMaterialOrItsTextureCoordinatesRefusal) {
    ShapeObject shape;
    shape.AddCurve(rectangleCurve());
    Mtl* plain = scene.create_material(u"Plain");
    attachMaterialAttrib(plain, {});
    INode* wire = scene.create_node(u"Wire");
    wire->SetMtl(plain);
    exportLineShape(context, parent, wire, &shape, 0);
    ASSERT_EQ(root->renderNodes.size(), 1u);
    const auto& own = static_cast<const model::PropertiesSet&>(*root->renderNodes[0]->getMaterial());
    EXPECT_EQ(own.name, "Plain");
    // The copy made for the line drops normals (Normal0 = 0), while the keeper's shared material
    // below still has 3.
    EXPECT_EQ(own.vertexFormat[model::Normal0], 0);
    // The keeper's shared material keeps its normals.
    const auto& shared =
        static_cast<const model::PropertiesSet&>(*keeper.getMaterial(plain, 2, "model::RenderNode", wire));
    EXPECT_EQ(shared.vertexFormat[model::Normal0], 3);

    TestMaterialData textured;
    // A material whose data names a diffuse texture, with a bitmap set in the slot named "Diffuse
    // Color", has texture coordinates, so exporting the wire with it throws.
    textured.textures = {{"Diffuse", "diffuse COLOR", 0, ""}};
    Mtl* painted = scene.create_material(u"Painted");
    attachMaterialAttrib(painted, textured);
    auto* map = scene.own(std::make_unique<BitmapTex>());
    map->SetMapName(u"paint.dds");
    for (int i = 0; i < painted->NumSubTexmaps(); ++i) {
        if (painted->GetSubTexmapSlotName(i) == u"Diffuse Color")
            painted->SetSubTexmap(i, map);
    }
    wire->SetMtl(painted);
    EXPECT_THROW(exportLineShape(context, parent, wire, &shape, 0), kx::ExtException);
    // Still the one render node from the plain export: the refused export added none.
    EXPECT_EQ(root->renderNodes.size(), 1u);
}

TEST_F(ShapesTest, BoxHelpersTakeTheBoxInTheExportedSpaceAtTheCurrentTime) {
    INode* node = addNode(u"Bounds");
    // Worked example: host box (-1,-2,-3)..(1,2,3), moved up 10 on host z. Model x stays -1..1.
    // Model y is host z, giving 7..13. Model z is minus host y, giving -2..2. The expected six
    // values are the min corner, then the max corner.
    node->SetNodeTM(0, TransMatrix(Point3(0, 0, 10)));
    DummyObject helper;
    helper.SetBox(Box3(Point3(-1, -2, -3), Point3(1, 2, 3)));
    // The user box helper leaves this time scale alone. The bounding box helper, with no maxFrame
    // property, clears it back to (false, 1.0).
    UserSettings::instance().setTimeScale(true, 5.0);
    exportUserBoxHelper(context, node, &helper);
    // Host z is the model's y, host y the model's -z.
    EXPECT_THAT(root->userBoundingBox, ElementsAre(-1, 7, -2, 1, 13, 2));
    EXPECT_EQ(root->boundingBox, model::kEmptyBox);
    EXPECT_TRUE(UserSettings::instance().hasTimeScale());

    exportBoundingBoxHelper(context, node, &helper, {});
    EXPECT_THAT(root->boundingBox, ElementsAre(-1, 7, -2, 1, 13, 2));
    EXPECT_FALSE(UserSettings::instance().hasTimeScale());
    EXPECT_EQ(UserSettings::instance().getTimeScale(), 1.0);
}

TEST_F(ShapesTest, MaxFrameSetsTheTimeScale) {
    INode* node = addNode(u"Bounds");
    DummyObject helper;
    SetTicksPerFrame(160);
    // With 160 ticks per frame and a float maxFrame of 100, the scale comes out as 0.3.
    exportBoundingBoxHelper(context, node, &helper, {property<model::FloatProperty>("maxFrame", 100.0f)});
    EXPECT_TRUE(UserSettings::instance().hasTimeScale());
    EXPECT_DOUBLE_EQ(UserSettings::instance().getTimeScale(), 0.3);
    // Only a float property counts.
    exportBoundingBoxHelper(context, node, &helper, {property<model::UIntProperty>("maxFrame", 100u)});
    // The unsigned maxFrame is ignored rather than reported: the scale is cleared and no error is
    // listed.
    EXPECT_FALSE(UserSettings::instance().hasTimeScale());
    EXPECT_THAT(exportErrorList(), IsEmpty());
}

TEST_F(ShapesTest, MaxFrameThatIsNoLengthOfTimeIsReportedAndClearsTheScale) {
    INode* node = addNode(u"Bounds");
    DummyObject helper;
    SetTicksPerFrame(160);
    // Zero, a negative value, NaN, infinity and the huge finite 3e38f are each rejected. The scale
    // was set to 2.0 before each run, so every case must clear it and report exactly one message.
    const float cases[] = {0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), 3e38f};
    for (float maxFrame : cases) {
        exportErrorList().clear();
        UserSettings::instance().setTimeScale(true, 2.0);
        exportBoundingBoxHelper(context, node, &helper, {property<model::FloatProperty>("maxFrame", maxFrame)});
        EXPECT_FALSE(UserSettings::instance().hasTimeScale()) << maxFrame;
        EXPECT_EQ(UserSettings::instance().getTimeScale(), 1.0) << maxFrame;
        ASSERT_EQ(exportErrorList().size(), 1u) << maxFrame;
        EXPECT_THAT(exportErrorsWithoutPositions()[0],
                    ::testing::MatchesRegex("Invalid maxFrame .* in node: Bounds\\."));
    }
}

TEST_F(ShapesTest, ConnectorsAreNamedPointsUnlessDummyOrRefused) {
    struct Case {
        std::u16string name;
        bool noConnector;
        bool made;
    };
    const std::u16string longest(63, u'c');
    // Names containing "dummy" in any letter case make no connector ("dum" does), and noConnector
    // refuses one. The 63-character ASCII name is still accepted. The three made connectors each
    // add one unnamed transform under parent, which is why 3 children are expected.
    const Case cases[] = {
        {u"Point01", false, true}, {u"Dummy01", false, false}, {u"my_DUMMY", false, false},
        {u"dum", false, true},     {u"Hook", true, false},     {longest, false, true},
    };
    for (const Case& c : cases) {
        NodeParams params;
        params.noConnector = c.noConnector;
        params.properties.push_back(property<model::FloatProperty>("weight", 2.0f));
        const std::size_t before = root->connectors.size();
        exportConnector(context, parent, addNode(c.name.c_str()), params);
        // The connector count grows by one only for cases marked made.
        ASSERT_EQ(root->connectors.size(), before + (c.made ? 1 : 0)) << wide_to_utf8(c.name.c_str());
        if (!c.made)
            continue;
        const model::Connector& connector = *root->connectors.back();
        EXPECT_EQ(connector.getName(), wide_to_utf8(c.name.c_str()));
        ASSERT_EQ(connector.getProperties().size(), 1u);
        EXPECT_EQ(connector.getProperties()[0]->name, "weight");
        EXPECT_EQ(connector.controlNode.get(), parent->getLastChild());
        EXPECT_STREQ(connector.controlNode->getName(), "");
    }
    EXPECT_EQ(parent->children().size(), 3u);
    EXPECT_THAT(exportErrorList(), IsEmpty());
}

TEST_F(ShapesTest, AConnectorNameOf64BytesIsReported) {
    // 32 two-byte letters.
    std::u16string name(32, u'\u00e9');
    // 64 bytes is one more than the 63 accepted above, so the limit counts UTF-8 bytes, not
    // letters. Nothing is added and one message is reported.
    exportConnector(context, parent, addNode(name.c_str()), NodeParams());
    EXPECT_TRUE(root->connectors.empty());
    EXPECT_EQ(parent->getFirstChild(), nullptr);
    EXPECT_THAT(exportErrorsWithoutPositions(),
                ElementsAre("Node '" + wide_to_utf8(name.c_str()) +
                            "' has tool long name for connector (64 vs. 64)! "));
}

TEST_F(ShapesTest, LodRootsSortTheirLevelsByNearDistance) {
    INode* lod = addNode(u"Lods");
    addNode(u"Far", lod);
    // Children are added Far first. The root orders them by near distance, so Near comes first.
    // Ranges are kept squared: 0..100 gives 0 and 10000, and 100..500 gives 10000 and 250000.
    addNode(u"Near", lod);
    const model::PropertyList properties = {property<model::Vec2fProperty>("Far", osg::Vec2f(100, 500)),
                                            property<model::Vec2fProperty>("Near", osg::Vec2f(0, 100))};
    model::Ref<model::Node> group = exportLodRoot(context, parent, lod, properties, skinBox);
    auto* lodNode = dynamic_cast<model::LodNode*>(group.get());
    ASSERT_NE(lodNode, nullptr);
    EXPECT_STREQ(lodNode->getName(), "");
    EXPECT_EQ(parent->getLastChild(), lodNode);
    EXPECT_EQ(childNames(*lodNode), (std::vector<std::string>{"Near", "Far"}));
    ASSERT_EQ(lodNode->getRanges().size(), 2u);
    EXPECT_EQ(lodNode->getRanges()[0].nearSquared, 0.0);
    EXPECT_EQ(lodNode->getRanges()[0].farSquared, 10000.0);
    EXPECT_EQ(lodNode->getRanges()[1].nearSquared, 10000.0);
    EXPECT_EQ(lodNode->getRanges()[1].farSquared, 250000.0);
    // One skinBox value per walked child, both 7 from skinBox[0].
    EXPECT_EQ(skinBoxes, (std::vector<float>{7, 7}));
    EXPECT_THAT(exportErrorList(), IsEmpty());
}

TEST_F(ShapesTest, NumberRootsKeepChildOrderAndConvertTheArguments) {
    INode* number = addNode(u"Digits");
    addNode(u"D1", number);
    addNode(u"D0", number);
    // Children are added D1 first, and the digits follow that child order, not the property order.
    // For D1 = (-1, 0.5, 2.9, 1), -1 is no argument, so argument0 is 0xFFFFFFFF; 2.9 truncates to
    // argument1 = 2. D0's first value, 3, gives 3.
    const model::PropertyList properties = {property<model::Vec4fProperty>("D0", osg::Vec4f(3, 0.25f, 4, 0)),
                                            property<model::Vec4fProperty>("D1", osg::Vec4f(-1, 0.5f, 2.9f, 1))};
    model::Ref<model::Node> group = exportNumberRoot(context, parent, number, properties, skinBox);
    auto* numberRoot = dynamic_cast<model::TmpNumberRoot*>(group.get());
    ASSERT_NE(numberRoot, nullptr);
    EXPECT_EQ(parent->getLastChild(), numberRoot);
    EXPECT_EQ(childNames(*numberRoot), (std::vector<std::string>{"D1", "D0"}));
    ASSERT_EQ(numberRoot->getDigits().size(), 2u);
    const model::NumberDigit& first = numberRoot->getDigits()[0];
    EXPECT_EQ(first.argument0, 0xFFFFFFFFu);
    EXPECT_EQ(first.value0, 0.5f);
    EXPECT_EQ(first.argument1, 2u);
    EXPECT_EQ(first.value1, 1.0f);
    EXPECT_EQ(numberRoot->getDigits()[1].argument0, 3u);
}

TEST(NumberItemArgumentTest, ValuesThatAreNoArgumentBecomeNone) {
    // Values in [0, 2^32) truncate toward zero, and -0.0 gives 0. Any negative value, including
    // -0.5, which truncation would make 0, gives 0xFFFFFFFF. So do 2^32 itself, larger values,
    // infinity and NaN.
    const std::pair<float, std::uint32_t> cases[] = {
        {0.0f, 0},
        {-0.0f, 0},
        {2.9f, 2},
        {4294967040.0f, 4294967040u},  // the largest float below 2^32
        {-0.5f, 0xFFFFFFFF},
        {-1.0f, 0xFFFFFFFF},
        {4294967296.0f, 0xFFFFFFFF},
        {1e30f, 0xFFFFFFFF},
        {std::numeric_limits<float>::infinity(), 0xFFFFFFFF},
        {std::numeric_limits<float>::quiet_NaN(), 0xFFFFFFFF},
    };
    for (const auto& [value, argument] : cases)
        EXPECT_EQ(numberItemArgument(value), argument) << value;
}

TEST_F(ShapesTest, GroupRootsThatCannotTakeEveryChildAreReportedAndLeaveNoNode) {
    using Export = model::Ref<model::Node> (*)(ShapeExportContext&, const model::Ref<model::Node>&, INode*,
                                               const model::PropertyList&, const float*);
    struct Case {
        const char* what;
        Export run;
        std::vector<const char16_t*> children;
        bool hideSecond;
        std::string message;
    };
    // Listing A but not B gives "1 vs. 2". With hidden objects not exported, a child that is
    // listed but hidden leaves the same count. No children at all has its own message. A child
    // named "broken" gets no node from exportNode and is reported as not loaded.
    const std::vector<Case> cases = {
        {"lod", exportLodRoot, {u"A", u"B"}, false,
         "All nodes connected to lod root 'Group' must be listed in it (1 vs. 2)! "},
        {"lod", exportLodRoot, {u"A", u"Hidden"}, true,
         "All nodes connected to lod root 'Group' must be listed in it (1 vs. 2)! "},
        {"lod", exportLodRoot, {}, false, "You can't set lod root without children. In node: Group."},
        {"lod", exportLodRoot, {u"A", u"broken"}, false,
         "Some nodes connected to lod root can't be loaded. In node: Group."},
        {"number", exportNumberRoot, {u"A", u"B"}, false,
         "All nodes connected to number root 'Group' must be listed in it (1 vs. 2)! "},
        {"number", exportNumberRoot, {u"A", u"Hidden"}, true,
         "All nodes connected to number root 'Group' must be listed in it (1 vs. 2)! "},
        {"number", exportNumberRoot, {}, false, "You can't set number root without children. In node: Group."},
        {"number", exportNumberRoot, {u"A", u"broken"}, false,
         "Some nodes connected to number root can't be loaded. In node: Group."},
    };
    for (const Case& c : cases) {
        exportErrorList().clear();
        // A fresh group is made each round, so children from earlier cases never count.
        INode* group = addNode(u"Group");
        for (const char16_t* name : c.children)
            addNode(name, group);
        if (c.hideSecond)
            group->GetChildNode(1)->Hide(TRUE);
        // Every child but B is listed, as both kinds of property.
        model::PropertyList properties;
        for (const char* name : {"A", "Hidden", "broken"}) {
            properties.push_back(property<model::Vec2fProperty>(name, osg::Vec2f(1, 2)));
            // Number roots take their entries as Vec4f properties, so the Vec2f just added is
            // replaced.
            if (c.run == exportNumberRoot)
                properties.back() = property<model::Vec4fProperty>(name, osg::Vec4f(1, 2, 3, 4));
        }
        // Each failure returns null, adds nothing under parent and reports exactly its one
        // message.
        EXPECT_EQ(c.run(context, parent, group, properties, skinBox), nullptr) << c.message;
        EXPECT_EQ(parent->getFirstChild(), nullptr) << c.message;
        EXPECT_THAT(exportErrorsWithoutPositions(), ElementsAre(c.message));
    }
}

TEST_F(ShapesTest, HiddenChildrenCountWhenHiddenObjectsAreExported) {
    // With hidden objects exported, the hidden child counts as listed and is walked after A.
    UserSettings::instance().setExportHiddenObjects(true);
    INode* group = addNode(u"Group");
    addNode(u"A", group);
    addNode(u"Hidden", group)->Hide(TRUE);
    const model::PropertyList properties = {property<model::Vec2fProperty>("A", osg::Vec2f(0, 1)),
                                            property<model::Vec2fProperty>("Hidden", osg::Vec2f(1, 2))};
    EXPECT_NE(exportLodRoot(context, parent, group, properties, skinBox), nullptr);
    EXPECT_EQ(exported, (std::vector<std::string>{"A", "Hidden"}));
}

TEST_F(ShapesTest, OnlyTheNodeNamedExactlyOriginIsTheOriginMarker) {
    INode* first = addNode(u"ORIGIN");
    first->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));
    INode* lower = addNode(u"origin");
    lower->SetNodeTM(0, TransMatrix(Point3(7, 7, 7)));
    INode* second = addNode(u"ORIGIN");
    second->SetNodeTM(0, TransMatrix(Point3(4, 5, 6)));
    // Only the exact upper-case name is the marker: it returns true and sets context.origin. The
    // lower-case node returns false and leaves the origin as it was, and a later marker overwrites
    // the earlier one.
    EXPECT_TRUE(readOrigin(context, first));
    EXPECT_EQ(context.origin, osg::Vec3d(1, 2, 3));
    EXPECT_FALSE(readOrigin(context, lower));
    EXPECT_EQ(context.origin, osg::Vec3d(1, 2, 3));
    EXPECT_TRUE(readOrigin(context, second));
    EXPECT_EQ(context.origin, osg::Vec3d(4, 5, 6));
}

}  // namespace
