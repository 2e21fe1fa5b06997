#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/owned_objects.h"

#include <osg/Vec3d>

#include "class_registry.h"
#include "helpers/helper_box.h"
#include "helpers/material_checks.h"
#include "helpers/matrices.h"
#include "helpers/node_names.h"
#include "helpers/scene_lookups.h"
#include "helpers/tri_mesh.h"
#include "host/scene.h"
#include "host/skin.h"
#include "host/testing/calls.h"
#include "material.h"
#include "nodes/root_node.h"
#include "settings/user_settings.h"

namespace {

Matrix3 translation(float x, float y, float z) { return TransMatrix(Point3(x, y, z)); }

void expectPoint(const osg::Vec3d& p, double x, double y, double z) {
    EXPECT_NEAR(p.x(), x, 1e-5);
    EXPECT_NEAR(p.y(), y, 1e-5);
    EXPECT_NEAR(p.z(), z, 1e-5);
}

TEST(MatrixHelpersTest, HostMatricesBecomeRowVectorMatrices) {
    const Matrix3 m(Point3(1, 2, 3), Point3(4, 5, 6), Point3(7, 8, 9), Point3(10, 11, 12));
    const osg::Matrixd d = utils::toMatrixd(m);
    const double expected[4][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(d(r, c), expected[r][c]) << r << c;
    // A host point moves the same way under both.
    const Point3 host = Point3(1, 1, 1) * m;
    expectPoint(osg::Vec3d(1, 1, 1) * d, host.x, host.y, host.z);
}

TEST(MatrixHelpersTest, LocalAndObjectOffsetMatricesAreRelative) {
    hoststub::Scene scene;
    INode* parent = scene.create_node(u"parent");
    parent->SetNodeTM(0, translation(10, 0, 0));
    INode* child = scene.create_node(u"child", parent);
    child->SetNodeTM(0, translation(10, 5, 0));
    child->SetObjectOffset(translation(0, 0, 2));
    expectPoint(osg::Vec3d() * utils::getLocalMatrix(child, 0), 0, 5, 0);
    expectPoint(osg::Vec3d() * utils::getObjectOffsetMatrix(child, 0), 0, 0, 2);
}

TEST(MatrixHelpersTest, MirroringTransformsReverseTheCornerOrder) {
    hoststub::Scene scene;
    INode* plain = scene.create_node(u"plain");
    plain->SetNodeTM(0, RotateMatrix(Quat(AngAxis(Point3(0, 0, 1), 1.0f))));
    INode* mirrored = scene.create_node(u"mirrored");
    mirrored->SetNodeTM(0, ScaleMatrix(Point3(-1, 1, 1)));
    int a = -1, b = -1, c = -1;
    utils::getFaceCornerOrder(plain, 0, a, b, c);
    EXPECT_EQ((std::array{a, b, c}), (std::array{0, 1, 2}));
    utils::getFaceCornerOrder(mirrored, 0, a, b, c);
    EXPECT_EQ((std::array{a, b, c}), (std::array{2, 1, 0}));
}

// Records the host calls for one test and leaves the record empty and off.
class RecordedHostCalls : public ::testing::Test {
protected:
    void SetUp() override { hoststub::testing::record_calls(true); }
    void TearDown() override {
        hoststub::testing::record_calls(false);
        hoststub::testing::clear_calls();
    }
};

TEST_F(RecordedHostCalls, CornerOrderFollowsTheObjectTransformAfterWorldSpaceModifiers) {
    hoststub::Scene scene;
    INode* node = scene.create_node(u"node");
    node->SetObjectOffset(ScaleMatrix(Point3(1, -1, 1)));  // mirrored by the object offset alone
    hoststub::testing::clear_calls();
    int a = -1, b = -1, c = -1;
    utils::getFaceCornerOrder(node, 160, a, b, c);
    EXPECT_EQ((std::array{a, b, c}), (std::array{2, 1, 0}));
    utils::getObjectOffsetMatrix(node, 160);
    EXPECT_THAT(hoststub::testing::calls(), ::testing::ElementsAre("GetObjTMAfterWSM(160)", "GetObjectTM(160)"));
}

Mesh triangle() {
    Mesh mesh;
    mesh.setNumVerts(3);
    mesh.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
    mesh.setNumFaces(1);
    mesh.faces[0].setVerts(0, 1, 2);
    return mesh;
}

TEST(TriMeshTest, EditableMeshesAreTheirOwnAndOthersAreCopies) {
    const int liveBefore = hoststub::testing::live_tri_objects();
    TriObject editable(triangle());
    TriMeshRef ref;
    utils::getTriMesh(ref, &editable, 0);
    EXPECT_FALSE(ref.owned);
    EXPECT_EQ(ref.getMesh(), &editable.GetMesh());
    EXPECT_TRUE(ref.hasGeometry());
    ref.release();
    EXPECT_EQ(hoststub::testing::live_tri_objects(), liveBefore + 1);

    hoststub::ConvertibleObject primitive(triangle());
    utils::getTriMesh(ref, &primitive, 0);
    EXPECT_TRUE(ref.owned);
    EXPECT_TRUE(ref.hasGeometry());
    EXPECT_EQ(hoststub::testing::live_tri_objects(), liveBefore + 2);
    ref.release();
    EXPECT_EQ(hoststub::testing::live_tri_objects(), liveBefore + 1);

    TriObject empty;
    utils::getTriMesh(ref, &empty, 0);
    EXPECT_FALSE(ref.hasGeometry());
    DummyObject helper;
    utils::getTriMesh(ref, &helper, 0);
    EXPECT_EQ(ref.tri, nullptr);
    EXPECT_FALSE(ref.hasGeometry());
    ref.release();
}

TEST(NodeNamesTest, DummyAnywhereInAnyCaseMarksADummy) {
    const std::pair<const char*, bool> names[] = {
        {"Dummy_light", false}, {"box_dummy", false}, {"my_DUMMY", false}, {"Dummy01", false},
        {"dum", true},          {"Duummy", true},     {"", true},          {"DÜMMY", true},
    };
    for (const auto& [name, notDummy] : names)
        EXPECT_EQ(utils::isNotDummyName(name), notDummy) << name;
}

class SceneLookupsTest : public ::testing::Test {
protected:
    template <class T, class... Args>
    T* own(Args&&... args) {
        return objects_.make<T>(std::forward<Args>(args)...);
    }
    hoststub::Scene scene_;
    OwnedObjects objects_;
};

class OtherModifier : public Modifier {
public:
    Class_ID ClassID() override { return Class_ID(0x1234, 0); }
};

TEST_F(SceneLookupsTest, TheSkinModifierNearestTheTopIsFound) {
    auto* lower = own<hoststub::SkinModifier>();
    auto* upper = own<hoststub::SkinModifier>();
    auto* base = own<TriObject>();
    auto* inner = own<IDerivedObject>(base);
    inner->AddModifier(lower);
    auto* middle = own<IDerivedObject>(inner);
    middle->AddModifier(upper);
    middle->AddModifier(own<OtherModifier>());
    auto* top = own<IDerivedObject>(middle);
    top->AddModifier(own<OtherModifier>());
    INode* skinned = scene_.create_node(u"skinned");
    skinned->SetObjectRef(top);
    EXPECT_EQ(utils::findSkinModifier(skinned), upper);

    INode* plain = scene_.create_node(u"plain");
    plain->SetObjectRef(base);
    EXPECT_EQ(utils::findSkinModifier(plain), nullptr);
    EXPECT_EQ(utils::findSkinModifier(scene_.create_node(u"empty")), nullptr);
}

class TestAttrib : public CustAttrib {
public:
    explicit TestAttrib(Class_ID cid) : cid_(cid) {}
    Class_ID ClassID() override { return cid_; }

private:
    Class_ID cid_;
};

TEST_F(SceneLookupsTest, TheMaterialAttributeIsFoundByClass) {
    Mtl* material = scene_.create_material(u"m");
    EXPECT_EQ(utils::findMaterialAttrib(nullptr), nullptr);
    EXPECT_EQ(utils::findMaterialAttrib(material), nullptr);
    material->AllocCustAttribContainer();
    ICustAttribContainer* container = material->GetCustAttribContainer();
    container->AppendCustAttrib(new TestAttrib(Class_ID(1, 2)));
    EXPECT_EQ(utils::findMaterialAttrib(material), nullptr);
    auto* attrib = new TestAttrib(MATERIAL_ATTRIB_CLASS_ID);
    container->AppendCustAttrib(attrib);
    container->AppendCustAttrib(new TestAttrib(MATERIAL_ATTRIB_CLASS_ID));
    EXPECT_EQ(utils::findMaterialAttrib(material), attrib);
}

// Sub-animatables by display name.
class Named : public Animatable {
public:
    explicit Named(std::vector<std::pair<MSTR, Animatable*>> subs) : subs_(std::move(subs)) {}
    int NumSubs() override { return int(subs_.size()); }
    Animatable* SubAnim(int i) override { return subs_[i].second; }
    MSTR SubAnimName(int i, bool) override { return subs_[i].first; }

private:
    std::vector<std::pair<MSTR, Animatable*>> subs_;
};

TEST(SubAnimLookupTest, NamesLeadStepByStep) {
    Named leaf({});
    Named other({});
    Named params({{u"Intensity", &other}, {u"Color", &leaf}, {u"Color", &other}});
    Named light({{u"Object", &params}});
    EXPECT_EQ(utils::findSubAnim(&params, u"Color"), &leaf);
    EXPECT_EQ(utils::findSubAnim(&params, u"color"), nullptr);
    EXPECT_EQ(utils::findSubAnimByPath(&light, {u"Object", u"Color"}), &leaf);
    EXPECT_EQ(utils::findSubAnimByPath(&light, {u"Object", u"Missing", u"Color"}), nullptr);
    EXPECT_EQ(utils::findSubAnimByPath(&light, {u"Object", u"Color", u"Deeper"}), nullptr);
    EXPECT_EQ(utils::findSubAnimByPath(&light, {}), &light);
}

TEST(MaterialChecksTest, ReportNothing) {
    auto root = model::ClassRegistry::instance().create<model::RootNode>();
    EXPECT_TRUE(utils::checkMaterials(root.get()).empty());
}

TEST(HelperBoxTest, BoxLiesInTheExportedSpaceAtTimeZero) {
    UserSettings& settings = UserSettings::instance();
    const std::int32_t savedScale = settings.getModelScale();
    hoststub::Scene scene;
    INode* node = scene.create_node(u"box");
    node->SetNodeTM(0, translation(0, 0, 10));
    DummyObject helper;
    helper.SetBox(Box3(Point3(-1, -2, -3), Point3(1, 2, 3)));
    const std::pair<std::int32_t, float> scales[] = {{5, 1.0f}, {6, 10.0f}};
    for (const auto& [scale, f] : scales) {
        settings.setModelScale(scale);
        float box[6];
        getHelperBox(box, node, &helper);
        // Host z up becomes y; host y becomes -z.
        const float expected[6] = {-1 * f, 7 * f, -2 * f, 1 * f, 13 * f, 2 * f};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(box[i], expected[i], 1e-4f * f) << scale << " " << i;
    }
    settings.setModelScale(savedScale);
}

}  // namespace
