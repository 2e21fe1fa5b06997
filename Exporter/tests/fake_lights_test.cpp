#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "class_registry.h"
#include "host/scene.h"
#include "host/testing/reset.h"
#include "host/tri_object.h"
#include "lights/fake_light_animation.h"
#include "lights/fake_light_records.h"
#include "lights/fake_lights_exporter.h"
#include "nodes/fake_lights.h"
#include "nodes/transform_node.h"
#include "properties.h"
#include "support/export_messages.h"
#include "support/model_fixture.h"
#include "support/fake_material_source.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A 1 x 1 square in the xy plane, its texture channel covering u 0..1 and v 0.25..1.
Mesh square() {
    Mesh mesh;
    mesh.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
    mesh.setNumFaces(2);
    mesh.faces[0].setVerts(0, 1, 2);
    mesh.faces[1].setVerts(0, 2, 3);
    mesh.setNumMaps(2);
    mesh.Map(1).tv = {UVVert(0, 0.25f, 0), UVVert(1, 0.25f, 0), UVVert(1, 1, 0), UVVert(0, 1, 0)};
    mesh.Map(1).setNumFaces(2);
    mesh.Map(1).tf[0].setTVerts(0, 1, 2);
    mesh.Map(1).tf[1].setTVerts(0, 2, 3);
    return mesh;
}

class FakeLightsTest : public ::testing::Test, public ModelUnderConstruction {
protected:
    void SetUp() override { exportErrorList().clear(); }
    void TearDown() override {
        exportErrorList().clear();
        hoststub::testing::reset_host();
    }

    INode* addNode(const char16_t* name, const char16_t* material = u"Sprite") {
        INode* node = scene.create_node(name);
        if (material)
            node->SetMtl(scene.create_material(material));
        return node;
    }
    template <class P, class V>
    void set(const char* name, const V& value) {
        auto property = model::ClassRegistry::instance().create<P>();
        property->name = name;
        property->value = value;
        model::addProperty(params.properties, property);
    }
    void setTrack(const char* name, kx::vector<model::AnimatedFloatProperty::Key> keys) {
        auto track = model::ClassRegistry::instance().create<model::AnimatedFloatProperty>();
        track->name = name;
        track->keys = std::move(keys);
        model::addProperty(params.properties, track);
    }
    void exportMesh(INode* node, const Mesh& mesh) {
        TriObject object(mesh);
        exporter.exportMeshLights(root, parent, node, &object, params, 0);
    }
    void exportShape(INode* node) {
        ShapeObject shape;
        shape.AddCurve(rectangleCurve());
        exporter.exportShapeLights(root, parent, node, &shape, params, 0);
    }
    template <class N>
    N* only() {
        EXPECT_EQ(root->renderNodes.size(), 1u);
        return root->renderNodes.size() == 1 ? dynamic_cast<N*>(root->renderNodes[0].get()) : nullptr;
    }

    hoststub::Scene scene;
    NodeParams params;
    FakeMaterialSource keeper;
    FakeLightsExporter exporter{keeper.source()};
};

TEST_F(FakeLightsTest, AnOmniRectangleIsOneLightAtItsCentre) {
    INode* node = addNode(u"Lamp");
    node->SetNodeTM(0, ScaleMatrix(Point3(2, 2, 2)));
    node->SetObjectOffset(TransMatrix(Point3(0, 0, 3)));
    set<model::StringProperty>("light_type", std::string("omni"));
    exportMesh(node, square());

    auto* lights = only<model::FakeOmniLightsNode>();
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(lights->getType(), model::NodeType::FakeOmniLightsNode);
    EXPECT_STREQ(lights->getName(), "Lamp");
    EXPECT_EQ(lights->getControlNode(0), parent);
    EXPECT_EQ(lights->getMaterial().get(), &keeper.of(node->GetMtl()));
    EXPECT_EQ(keeper.of(node->GetMtl()).materialName, "sprite");
    ASSERT_EQ(lights->lights.size(), 1u);
    const model::FakeOmniLight& light = lights->lights[0];
    // The centre in the chain node's space; the size from the world-space corners (twice the unit square).
    EXPECT_THAT(light.position, ElementsAre(0.5, 0.5, 3.0));
    EXPECT_FLOAT_EQ(light.size, 1.0f);
    EXPECT_THAT(light.texCoordsLB, ElementsAre(0.0f, 0.0f));
    EXPECT_THAT(light.texCoordsRT, ElementsAre(1.0f, 0.75f));
    EXPECT_EQ(light.controlIndex, 0u);
    ASSERT_EQ(keeper.requests.size(), 1u);
    EXPECT_EQ(keeper.requests[0].objectKind, 0u);
    EXPECT_EQ(keeper.requests[0].nodeClassName, "model::FakeOmniLightsNode");
    EXPECT_THAT(exportErrorList(), IsEmpty());

    set<model::FloatProperty>("size", 2.0f);
    exportMesh(addNode(u"Lamp2"), square());
    ASSERT_EQ(root->renderNodes.size(), 2u);
    EXPECT_EQ(static_cast<model::FakeOmniLightsNode&>(*root->renderNodes[1]).lights[0].size, 2.0f);
}

TEST_F(FakeLightsTest, MeshesThatAreNoTexturedRectangleAreReported) {
    struct Case {
        const char* what;
        Mesh mesh;
        const char16_t* material;
        std::string message;
    };
    Mesh threeFaces = square(), oneMap = square(), emptyChannel = square();
    threeFaces.setNumFaces(3);
    oneMap.setNumMaps(1);
    emptyChannel.Map(1).setNumVerts(0);
    const std::vector<Case> cases = {
        {"three faces", threeFaces, u"Sprite", "Fake light must be rectangle! Node: Lamp."},
        {"one map", oneMap, u"Sprite", "Fake light must have 1 texture channel! Node: Lamp."},
        {"empty channel", emptyChannel, u"Sprite", "Somthing wrong with texture channel! Node: Lamp."},
        {"multi", square(), nullptr, "Multimesh isn't supported! Node: Lamp."},
        {"no material", square(), u"none", "Can't create material! Node: Lamp."},
    };
    for (const char* type : {"omni", "spot"}) {
        set<model::StringProperty>("light_type", std::string(type));
        for (const Case& c : cases) {
            exportErrorList().clear();
            INode* node = addNode(u"Lamp", c.material);
            if (!c.material)
                node->SetMtl(scene.create_material(u"Multi", Class_ID(0x200, 0)));
            exportMesh(node, c.mesh);
            EXPECT_THAT(exportErrorsWithoutPositions(), ElementsAre(c.message)) << c.what;
        }
    }
    EXPECT_TRUE(root->renderNodes.empty());
}

TEST_F(FakeLightsTest, ABentRectangleIsReportedButStillGivesALightFromTheUserValues) {
    Mesh bent = square();
    bent.verts[3].z = 1;
    set<model::StringProperty>("light_type", std::string("omni"));
    set<model::FloatProperty>("size", 3.0f);
    set<model::Vec2fProperty>("tex_coords_rt", osg::Vec2f(0.5f, 0.25f));
    exportMesh(addNode(u"Lamp"), bent);
    EXPECT_THAT(exportErrorsWithoutPositions(), ElementsAre("Fake light mesh must be flat! Node: Lamp."));
    auto* lights = only<model::FakeOmniLightsNode>();
    ASSERT_NE(lights, nullptr);
    EXPECT_THAT(lights->lights[0].position, ElementsAre(0.0, 0.0, 0.0));
    EXPECT_EQ(lights->lights[0].size, 3.0f);
    EXPECT_THAT(lights->lights[0].texCoordsLB, ElementsAre(0.0f, 1.0f));
    EXPECT_THAT(lights->lights[0].texCoordsRT, ElementsAre(0.5f, 0.75f));
}

TEST_F(FakeLightsTest, ASpotRectangleCarriesItsNormalAndRenamesTheSharedShader) {
    INode* node = addNode(u"Spot");
    set<model::StringProperty>("light_type", std::string("spot"));
    set<model::Vec2fProperty>("tex_coords_lb_back", osg::Vec2f(0.25f, 0.5f));
    set<model::Vec2fProperty>("tex_coords_rt_back", osg::Vec2f(0.75f, 1.0f));
    exportMesh(node, square());
    auto* lights = only<model::FakeSpotLightsNode>();
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(lights->getType(), model::NodeType::FakeSpotLightsNode);
    EXPECT_EQ(lights->getVersion(), 2u);
    ASSERT_EQ(lights->directions.size(), 1u);
    EXPECT_EQ(lights->directions[0], osg::Vec3f(0, 0, 1));
    EXPECT_EQ(lights->getMaterial().get(), &keeper.of(node->GetMtl()));
    EXPECT_EQ(keeper.of(node->GetMtl()).materialName, "fake_spot_lights2_wdir");
    EXPECT_EQ(keeper.requests[0].nodeClassName, "model::FakeSpotLightsNode");
    const model::FakeSpotLight& light = lights->lights[0];
    EXPECT_THAT(light.position, ElementsAre(0.5, 0.5, 0.0));
    EXPECT_FLOAT_EQ(light.size, 0.5f);
    EXPECT_EQ(light.hasBackTexCoords, 1u);
    EXPECT_THAT(light.texCoordsLBBack, ElementsAre(0.25f, 0.5f));
    EXPECT_THAT(light.texCoordsRTBack, ElementsAre(0.75f, 0.0f));
}

TEST_F(FakeLightsTest, BackCornersCountOnlyWhenBothAreSet) {
    struct Case {
        bool lb;
        bool rt;
        osg::Vec2f value;
        std::uint8_t flag;
    };
    const Case cases[] = {
        {false, false, {}, 0},
        {true, false, {0.5f, 0.5f}, 0},
        {false, true, {0.5f, 0.5f}, 0},
        {true, true, {0.5f, 0.5f}, 1},
        // The marker itself, and values near it.
        {true, true, {3.1416f, 3.1416f}, 0},
        {true, true, {3.14161f, 3.1416f}, 1},
        {true, true, {3.1416f, 3.14162f}, 1},
    };
    for (const Case& c : cases) {
        params = NodeParams();
        if (c.lb)
            set<model::Vec2fProperty>("tex_coords_lb_back", c.value);
        if (c.rt)
            set<model::Vec2fProperty>("tex_coords_rt_back", c.value);
        model::FakeSpotLight light;
        readLightBackTexCoords(params.properties, light);
        EXPECT_EQ(light.hasBackTexCoords, c.flag) << c.lb << c.rt << " " << c.value.x() << " " << c.value.y();
    }
    model::FakeSpotLight unset;
    readLightBackTexCoords(NodeParams().properties, unset);
    EXPECT_THAT(unset.texCoordsLBBack, ElementsAre(3.1416f, 1.0f - 3.1416f));
}

TEST_F(FakeLightsTest, NodesWithoutMaterialOrTypeAreSkippedAndUnknownTypesReported) {
    exportMesh(addNode(u"Untyped"), square());
    set<model::StringProperty>("light_type", std::string("omni"));
    exportMesh(addNode(u"Bare", nullptr), square());
    exportShape(addNode(u"BareShape", nullptr));
    EXPECT_THAT(exportErrorList(), IsEmpty());
    set<model::StringProperty>("light_type", std::string("Omni"));
    exportMesh(addNode(u"Lamp"), square());
    exportShape(addNode(u"Line"));
    EXPECT_THAT(exportErrorsWithoutPositions(),
                ElementsAre("Unknown light type in node: Lamp.", "Unknown light type in node: Line."));
    EXPECT_TRUE(root->renderNodes.empty());
    EXPECT_TRUE(keeper.requests.empty());
}

TEST_F(FakeLightsTest, AShapeGivesOneLightPerDistinctPointUnderItsObjectOffset) {
    INode* node = addNode(u"Row");
    node->SetObjectOffset(TransMatrix(Point3(0, 0, 4)));
    set<model::StringProperty>("light_type", std::string("omni"));
    set<model::FloatProperty>("size", 0.5f);
    set<model::Vec2fProperty>("tex_coords_lb", osg::Vec2f(0.25f, 0.25f));
    exportShape(node);
    auto* lights = only<model::FakeOmniLightsNode>();
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(lights->getType(), model::NodeType::FakeOmniLightsNode);
    EXPECT_STREQ(lights->getName(), "Row");
    ASSERT_EQ(lights->lights.size(), 4u);
    const double corners[][3] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_THAT(lights->lights[i].position, ElementsAre(corners[i][0], corners[i][1], corners[i][2])) << i;
        EXPECT_EQ(lights->lights[i].size, 0.5f);
        EXPECT_THAT(lights->lights[i].texCoordsLB, ElementsAre(0.25f, 0.75f));
        EXPECT_THAT(lights->lights[i].texCoordsRT, ElementsAre(0.0f, 1.0f));
    }
    EXPECT_EQ(lights->getMaterial().get(), &keeper.of(node->GetMtl()));
    ASSERT_EQ(keeper.requests.size(), 1u);
    EXPECT_EQ(keeper.requests[0].objectKind, 1u);
    EXPECT_EQ(keeper.requests[0].nodeClassName, "model::FakeOmniLightsNode");
    auto* transform = dynamic_cast<model::TransformNode*>(parent->getLastChild());
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(lights->getControlNode(0).get(), transform);
    EXPECT_STREQ(transform->getName(), "Row");
    EXPECT_EQ(osg::Vec3d(0, 0, 0) * transform->matrix, osg::Vec3d(0, 0, 4));

    // The keeper gives no material: nothing at all.
    exportShape(addNode(u"Dark", u"none"));
    EXPECT_EQ(root->renderNodes.size(), 1u);
    EXPECT_EQ(parent->children().size(), 1u);
}

TEST_F(FakeLightsTest, AnimatedShapeLightsSampleOneTrackPerLight) {
    INode* node = addNode(u"Blink");
    set<model::StringProperty>("light_type", std::string("omni"));
    set<model::FloatProperty>("arg", 2.7f);
    setTrack("l1", {{0.0, 0.0f}, {1.0, 1.0f}});
    setTrack("l2", {{0.5, 4.0f}});
    setTrack("l3", {});
    setTrack("l4", {{0.0, 1.0f}, {0.5, 3.0f}});
    exportShape(node);
    auto* lights = only<model::AnimatedFakeOmniLightsNode>();
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(lights->getType(), model::NodeType::AnimatedFakeOmniLightsNode);
    EXPECT_EQ(lights->argument, 2u);
    EXPECT_EQ(lights->lights.size(), 4u);
    const kx::vector<float>& samples = lights->animationData;
    ASSERT_EQ(samples.size(), 512u);
    for (std::size_t i = 0; i < 128; ++i) {
        EXPECT_FLOAT_EQ(samples[i], float(i / 127.0)) << i;
        EXPECT_EQ(samples[128 + i], 4.0f) << i;
        // A track without keys samples to zero.
        EXPECT_EQ(samples[256 + i], 0.0f) << i;
    }
    EXPECT_FLOAT_EQ(samples[384 + 32], float(1.0 + 2.0 * 32 / 127.0 / 0.5));
    EXPECT_EQ(samples[384 + 127], 3.0f);
    // A copy of the keeper's material under the animated shader.
    EXPECT_EQ(lights->getMaterial()->name, "Sprite");
    EXPECT_NE(lights->getMaterial().get(), &keeper.of(node->GetMtl()));
    EXPECT_EQ(static_cast<const model::PropertiesSet&>(*lights->getMaterial()).materialName,
              "animated_fake_omni_lights2");
    EXPECT_EQ(keeper.of(node->GetMtl()).materialName, "sprite");
    EXPECT_EQ(keeper.requests[0].nodeClassName, "model::AnimatedFakeOmniLightsNode");
}

TEST_F(FakeLightsTest, AMissingTrackLeavesTheAnimatedLightsOut) {
    set<model::StringProperty>("light_type", std::string("omni"));
    set<model::FloatProperty>("arg", 0.0f);
    setTrack("l1", {{0.0, 1.0f}});
    setTrack("l2", {{0.0, 1.0f}});
    setTrack("l4", {{0.0, 1.0f}});
    exportShape(addNode(u"Blink"));
    EXPECT_THAT(exportErrorsWithoutPositions(), ElementsAre("Can't read animation keys for node: Blink."));
    EXPECT_TRUE(root->renderNodes.empty());
    EXPECT_EQ(parent->getFirstChild(), nullptr);
}

TEST_F(FakeLightsTest, SpotShapesPointFromTheirDirectionHelperTowardTheShape) {
    set<model::StringProperty>("light_type", std::string("spot"));
    exportShape(addNode(u"Beams"));
    EXPECT_THAT(exportErrorsWithoutPositions(), ElementsAre("Can't find direction point for node: Beams."));
    EXPECT_TRUE(root->renderNodes.empty());
    exportErrorList().clear();

    INode* node = addNode(u"Beams");
    DummyObject dummy, point(POINT_HELPER_CLASS_ID);
    INode* wrongKind = scene.create_node(u"lights_direction", node);
    wrongKind->SetObjectRef(&dummy);
    wrongKind->SetNodeTM(0, TransMatrix(Point3(5, 0, 0)));
    INode* helper = scene.create_node(u"my_lights_direction", node);
    helper->SetObjectRef(&point);
    helper->SetNodeTM(0, TransMatrix(Point3(0, 0, 10)));
    for (float arg : {-1.0f, 1.0f}) {
        set<model::FloatProperty>("arg", arg);
        setTrack("l1", {{0.0, 1.0f}});
        setTrack("l2", {{0.0, 1.0f}});
        setTrack("l3", {{0.0, 1.0f}});
        setTrack("l4", {{0.0, 1.0f}});
        exportShape(node);
    }
    EXPECT_THAT(exportErrorList(), IsEmpty());
    ASSERT_EQ(root->renderNodes.size(), 2u);
    auto* still = dynamic_cast<model::FakeSpotLightsNode*>(root->renderNodes[0].get());
    auto* animated = dynamic_cast<model::AnimatedFakeSpotLightsNode*>(root->renderNodes[1].get());
    ASSERT_NE(still, nullptr);
    ASSERT_NE(animated, nullptr);
    EXPECT_EQ(still->getType(), model::NodeType::FakeSpotLightsNode);
    EXPECT_EQ(animated->argument, 1u);
    EXPECT_EQ(animated->animationData.size(), 512u);
    EXPECT_EQ(static_cast<const model::PropertiesSet&>(*animated->getMaterial()).materialName,
              "animated_fake_spot_lights2");
    for (model::FakeSpotLightsNode* lights : {still, static_cast<model::FakeSpotLightsNode*>(animated)}) {
        ASSERT_EQ(lights->controls.size(), 1u);
        // Host +z is the model's +y: the helper above the shape makes the lights point down.
        EXPECT_EQ(lights->controls[0].direction, osg::Vec3f(0, -1, 0));
        EXPECT_EQ(lights->lights.size(), 4u);
        EXPECT_EQ(lights->lights[0].hasBackTexCoords, 0u);
    }
    EXPECT_EQ(keeper.requests[0].nodeClassName, "model::FakeSpotLightsNode");
    EXPECT_EQ(keeper.requests[1].nodeClassName, "model::AnimatedFakeSpotLightsNode");
}

TEST(SampleFloatTrackTest, EvenTimesFromStartToEnd) {
    const kx::vector<model::AnimatedFloatProperty::Key> keys = {{0.0, 0.0f}, {2.0, 4.0f}};
    EXPECT_TRUE(sampleFloatTrack(keys, 0.0, 2.0, 0).empty());
    EXPECT_EQ(sampleFloatTrack(keys, 0.5, 2.0, 1), (kx::vector<float>{1.0f}));
    EXPECT_EQ(sampleFloatTrack(keys, 0.0, 2.0, 5), (kx::vector<float>{0.0f, 1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(sampleFloatTrack({}, 0.0, 1.0, 3), (kx::vector<float>{0.0f, 0.0f, 0.0f}));
}

}  // namespace
