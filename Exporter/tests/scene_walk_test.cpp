/*
 * Drives SceneWalk over a stubbed host scene and checks several behaviours: hidden nodes, progress
 * and cancel, how user texts are read, joined and rejected, and limits on runaway scripts and
 * patterns. It also checks which geometry, shapes, lights and helpers are exported, LOD roots and
 * skin boxes. The fixture builds one SceneWalk from a bones registry, a GeometryExport, a shape
 * context and fake lights, and a temporary U: drive holds the scene script that user texts are
 * parsed with. Each test adds host nodes, walks every root child into `parent`, then reads back
 * the model tree, the root's node lists and the export error list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/interface.h"
#include "host/light.h"
#include "host/object.h"
#include "host/shape.h"
#include "host/skin.h"
#include "host/testing/calls.h"
#include "host/testing/progress.h"
#include "host/tri_object.h"
#include "nodes/lod_node.h"
#include "nodes/render_node.h"
#include "properties.h"
#include "support/export_messages.h"
#include "support/fake_material_source.h"
#include "support/model_fixture.h"
#include "support/test_material_attrib.h"
#include "support/user_text_fixture.h"
#include "support/walk_fixture.h"
#include "walk/scene_walk.h"

namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::IsEmpty;
using ::testing::Pointwise;

// Answers an empty material for every mesh and no texture channels, so the base fixture's geometry
// export gets no model material.
class NoMeshMaterials : public MeshMaterials {
public:
    model::MaterialPtr getMaterial(Mtl*, std::uint32_t, const char*, INode*) override { return {}; }
    void getTextureChannels(const model::BaseMaterial*, kx::vector<std::uint32_t>& out) override { out.clear(); }
};

class SceneWalkTest : public WalkTest {
protected:
    // The Lua wrapper is closed first so the next parse loads the script written to the temporary
    // drive; APP_PLUGCFG_DIR is pointed at that drive's cfg folder, where the script is written.
    void SetUp() override {
        WalkTest::SetUp();
        // User texts are parsed with the usual helper functions of a scene's script.
        paramsLuaWrapper().close();
        drive_ = std::make_unique<win32stub::testing::TempDrive>('U');
        drive_->write("cfg/aux_func.lua", kTypicalAuxScript);
        hoststub::set_dir(APP_PLUGCFG_DIR, u"U:\\cfg");
        shapes.root = root;
        shapes.materials = keeper.source();
    }
    void TearDown() override {
        // Resets the cancel point, stops call recording and drops the recorded calls so none of it
        // carries into the next test. The wrapper is closed before the base teardown, and the
        // drive is removed last.
        hoststub::testing::cancel_after(-1);
        hoststub::testing::record_calls(false);
        hoststub::testing::clear_calls();
        paramsLuaWrapper().close();
        WalkTest::TearDown();
        drive_.reset();
    }

    // The scene's script from now on: the next text parsed loads it.
    void useAuxScript(const std::string& script) {
        drive_->write("cfg/aux_func.lua", script);
        paramsLuaWrapper().close();
    }

    // Walks every child of the scene root, as an export does.
    void walkScene() {
        // Each direct child of the scene root is walked with a value-initialised SkinBox handed
        // down.
        for (int i = 0; i < hoststub::scene().root()->NumberOfChildren(); ++i)
            walk.exportNode(parent, hoststub::scene().root()->GetChildNode(i), SkinBox{});
    }

    INode* withObject(INode* n, Object* object) {
        // The scene takes ownership of the object, so the test never deletes it.
        n->SetObjectRef(hoststub::scene().own(std::unique_ptr<Object>(object)));
        return n;
    }
    INode* withText(INode* n, const MSTR& text) {
        n->SetUserPropBuffer(text);
        return n;
    }
    // Reads the node's text with invalid texts reported; the entries it adds, without their source positions.
    static std::vector<std::string> reportedErrorsOf(INode* n, NodeParams& params) {
        // Turns reporting of invalid texts on for this one read and restores the earlier setting
        // afterwards. The error list is cleared first, so only this read's entries come back.
        const bool reported = UserSettings::instance().getErrorOnInvalidUserDefs();
        UserSettings::instance().setErrorOnInvalidUserDefs(true);
        exportErrorList().clear();
        readNodeParams(n, params);
        UserSettings::instance().setErrorOnInvalidUserDefs(reported);
        return exportErrorsWithoutPositions();
    }

    // Names of the model nodes under `n`, depth first.
    static void collectNames(const model::Node* n, std::vector<std::string>& out) {
        // Depth first: a child's name, then its whole subtree, then its next sibling.
        for (model::Node* c = n->getFirstChild(); c; c = c->getNextSibling()) {
            out.push_back(c->getName());
            collectNames(c, out);
        }
    }
    std::vector<std::string> exportedNames() const {
        std::vector<std::string> names;
        collectNames(parent.get(), names);
        return names;
    }
    std::vector<std::string> connectorNames() const {
        std::vector<std::string> names;
        for (const auto& c : root->connectors)
            names.push_back(c->getName());
        return names;
    }

    // Members are constructed in declaration order, so bones, smoother and meshMaterials exist
    // before geometry takes them. Every collaborator also exists before walk takes it.
    BonesRegistry bones;
    NormalSmoother smoother;
    NoMeshMaterials meshMaterials;
    GeometryExport geometry{*root, smoother, bones, meshMaterials};
    FakeMaterialSource keeper;
    ShapeExportContext shapes;
    FakeLightsExporter fakeLights{keeper.source()};
    SceneWalk walk{bones, geometry, shapes, fakeLights, 4};

private:
    std::unique_ptr<win32stub::testing::TempDrive> drive_;
};

TEST_F(SceneWalkTest, HiddenNodesAreLeftOutWithTheirSubtreeUnlessHiddenObjectsAreExported) {
    INode* group = node(u"group");
    // Hiding the group drops "inside" with it by default; once hidden objects are exported, all
    // three come back in walk order.
    group->Hide(TRUE);
    node(u"inside", group);
    node(u"visible");
    walkScene();
    EXPECT_THAT(exportedNames(), ElementsAre("visible"));

    // A fresh model parent keeps the second walk's names from being appended to the first's.
    freshParent();
    UserSettings::instance().setExportHiddenObjects(true);
    walkScene();
    EXPECT_THAT(exportedNames(), ElementsAre("group", "inside", "visible"));
}

TEST_F(SceneWalkTest, EveryNodeMovesTheProgressBarAndACancelStopsTheWalk) {
    INode* a = node(u"a");
    INode* b = node(u"b", a);
    node(u"c", b);
    node(u"d");
    hoststub::testing::record_calls(true);
    walkScene();
    std::vector<std::string> progress;
    for (const std::string& call : hoststub::testing::calls())
        if (call.rfind("ProgressUpdate", 0) == 0)
            progress.push_back(call);
    // Four nodes in all: a, b under a, c under b, and d. Each one visited is a quarter of the bar:
    // 25, 50, 75, 100.
    EXPECT_THAT(progress, ElementsAre("ProgressUpdate(25,1,)", "ProgressUpdate(50,1,)", "ProgressUpdate(75,1,)",
                                      "ProgressUpdate(100,1,)"));

    // Cancelled while "b" is looked at: its subtree and every later node are left out.
    freshParent();
    hoststub::testing::cancel_after(2);
    walkScene();
    EXPECT_THAT(exportedNames(), ElementsAre("a"));
}

TEST_F(SceneWalkTest, UserTextJoinsTheMaterialDefinesAndTheNodeText) {
    struct DefinesDesc : TestMaterialDesc {
        using TestMaterialDesc::TestMaterialDesc;
        const char* getUserDefines() const override { return "mass = 1"; }
    };
    INode* n = node(u"crate");
    Mtl* material = hoststub::scene().create_material(u"wood");
    // The material needs a custom attribute container before DefinesAttrib can be appended; its
    // desc supplies the material defines.
    material->AllocCustAttribContainer();
    struct DefinesAttrib : TestMaterialAttrib {
        DefinesAttrib() : TestMaterialAttrib(TestMaterialData{}), desc(TestMaterialData{}) {}
        const IMaterialDesc* getDesc() const override { return &desc; }
        DefinesDesc desc;
    };
    material->GetCustAttribContainer()->AppendCustAttrib(new DefinesAttrib);
    n->SetMtl(material);
    n->SetUserPropBuffer(u"2, TYPE = 'renderable'");
    NodeParams params;
    readNodeParams(n, params);
    // The material defines "mass = 1" and the node text "2, TYPE = 'renderable'" are joined with
    // nothing between them, so the text read is mass = 12, as the expected 12 shows; TYPE is still
    // taken.
    EXPECT_EQ(model::getFloat(params.properties, "mass", 0), 12.0f);
    EXPECT_EQ(params.type, std::uint32_t{NODE_RENDERABLE});
}

TEST_F(SceneWalkTest, AnInvalidUserTextDropsPropertiesArraysAndType) {
    // The trailing "x = " makes the whole text unparsable, so none of the earlier entries survive:
    // NO_CONNECTOR, TYPE, mass and the array w included.
    INode* n = withText(node(u"bad"), u"NO_CONNECTOR = 1, TYPE = 'renderable', mass = 2, w = array(1, 2), x = ");
    for (bool reported : {false, true}) {
        SCOPED_TRACE(reported);
        exportErrorList().clear();
        UserSettings::instance().setErrorOnInvalidUserDefs(reported);
        NodeParams params;
        readNodeParams(n, params);
        EXPECT_TRUE(params.properties.empty());
        EXPECT_TRUE(params.arrays.empty());
        EXPECT_EQ(params.type, 0u);
        // An error is added only when invalid texts are to be reported, and it ends with the
        // node's name.
        EXPECT_EQ(exportErrorList().size(), reported ? 1u : 0u);
        if (reported) {
            EXPECT_THAT(withoutSourcePosition(exportErrorList()[0]), ::testing::EndsWith(". Node: bad."));
        }
    }
    // A handler that fails after setting bits leaves no TYPE flags either.
    INode* late = withText(node(u"late"), u"TYPE = 'renderable||light'");
    NodeParams params;
    readNodeParams(late, params);
    EXPECT_EQ(params.type, 0u);
}

TEST_F(SceneWalkTest, AUserTextThatNeverEndsIsStoppedAndReportedWithItsNode) {
    // Both texts are expected to stop with the reason "too much work" while a FrozenClock is in
    // place.
    FrozenClock clock;
    // One that runs for ever, and one whose compile alone would take minutes.
    MSTR chain = u"a = (function() if x then ";
    // Each "elseif x then " is 14 characters, so 160,000 of them make an if chain of about 2.2
    // million characters.
    for (int i = 0; i < 160'000; ++i)
        chain += u"elseif x then ";
    chain += u"end end)()";
    for (const MSTR& text : {MSTR(u"a = (function() while true do string.rep('', 2147483647) end end)()"), chain}) {
        NodeParams params;
        const std::vector<std::string> errors = reportedErrorsOf(withText(node(u"spinner"), text), params);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], ::testing::StartsWith("Parser error:"));
        // The Lua reason is followed by the error list's own ". Node: spinner." suffix, hence the
        // double dot.
        EXPECT_THAT(errors[0], ::testing::EndsWith("too much work.. Node: spinner."));
    }
}

// Helpers of a scene's script that run the pattern functions over what a text gives them, and a text's own pattern:
// each nests too deeply, or backtracks for ever, and ends the text, reported with its node.
TEST_F(SceneWalkTest, APatternThatNestsTooDeeplyOrRunsForEverEndsItsTextReportedWithItsNode) {
    FrozenClock clock;
    // Appends trim, split and matcherOf to the usual helpers; useAuxScript closes the wrapper, so
    // the next parse loads them.
    useAuxScript(std::string(kTypicalAuxScript) + R"lua(
function trim(s) return (s:gsub('^%s*(.-)%s*$', '%1')) end
function split(s, sep) local r = {} for w in s:gmatch('([^' .. sep .. ']+)') do r[#r + 1] = w end return r end
function matcherOf(rule) return rule.match or function() return true end end
)lua");
    // 2^19 is 524,288, so ('a?'):rep(2^19) is a pattern of 1,048,576 characters run against
    // 524,288 letters a; trim gets 100,000 spaces between two letters. Each reason must close its
    // error message.
    const std::pair<const MCHAR*, const char*> cases[] = {
        {u"v = (function() return #split(('a'):rep(2^19), 'x]' .. ('a?'):rep(2^19) .. '[x') end)()",
         "pattern too complex"},
        {u"v = (function() local s = ('a'):rep(2^19) return matcherOf('')(s, ('a?'):rep(2^19)) end)()",
         "pattern too complex"},
        {u"v = string.find(('a'):rep(2^19), ('a?'):rep(2^19))", "pattern too complex"},
        {u"v = #trim('a' .. (' '):rep(100000) .. 'b')", "too much work"},
    };
    for (const auto& [text, reason] : cases) {
        NodeParams params;
        const std::vector<std::string> errors = reportedErrorsOf(withText(node(u"finder"), text), params);
        // A stopped text leaves no properties, like any other invalid text.
        EXPECT_TRUE(params.properties.empty()) << reason;
        ASSERT_EQ(errors.size(), 1u) << reason;
        EXPECT_THAT(errors[0], ::testing::StartsWith("Parser error:"));
        EXPECT_THAT(errors[0], ::testing::EndsWith(std::string(reason) + ".. Node: finder."));
    }
    NodeParams params;
    // Ordinary pattern helpers on short strings still work and report nothing.
    EXPECT_TRUE(reportedErrorsOf(withText(node(u"plain"), u"u = ('abc'):upper(), t = trim('  x  ')"), params).empty());
}

TEST_F(SceneWalkTest, GeometryOfBonesAndOfObjectsAnsweringTheNotGeometryInterfaceIsNotExported) {
    auto* mesh = new TriObject;
    mesh->GetMesh().setNumVerts(3);
    mesh->GetMesh().setNumFaces(1);
    mesh->GetMesh().setVert(1, Point3(1, 0, 0));
    mesh->GetMesh().setVert(2, Point3(0, 1, 0));
    mesh->GetMesh().faces[0].setVerts(0, 1, 2);
    withText(withObject(node(u"plain"), mesh), u"TYPE = 'collision_shell'");
    INode* bone = withText(node(u"bone"), u"TYPE = 'collision_shell'");
    // The bone reuses the mesh the scene already owns through "plain", and is registered as a
    // bone.
    bone->SetObjectRef(mesh);
    bones.addBone(bone);
    auto* answering = new TriObject(mesh->GetMesh());
    answering->AnswerInterface(0x10d0, true);
    INode* other = withText(withObject(node(u"other"), answering), u"TYPE = 'collision_shell'");
    // "child" gives the skipped node a subtree that the walk must still visit.
    node(u"child", other);

    walkScene();
    // Only the mesh of "plain" becomes a collision shell.
    ASSERT_EQ(root->shellNodes.size(), 1u);
    // The shell's own node under the chain of "plain"; nothing under the others' chains.
    EXPECT_THAT(exportedNames(), ElementsAre("plain", "plain", "bone", "other", "child"));
    EXPECT_THAT(exportErrorList(), IsEmpty());
}

TEST_F(SceneWalkTest, ShapesFollowTheirTypeFlags) {
    // Each shape is one rectangle curve on its own node, with the object owned by the scene.
    auto shape = [&](const MSTR& name, const MSTR& text) {
        auto* s = new ShapeObject;
        s->AddCurve(rectangleCurve());
        return withText(withObject(node(name), s), text);
    };
    shape(u"line", u"TYPE = 'collision_line|renderable'");
    INode* box = shape(u"box", u"TYPE = 'bounding_box'");
    node(u"under box", box);
    walkScene();
    ASSERT_EQ(root->shellNodes.size(), 1u);
    // The line's collision flag gives the one shell; renderNodes stays empty even with renderable
    // among its flags.
    EXPECT_TRUE(root->renderNodes.empty());
    // Segments under "line"; nothing of the box's own.
    EXPECT_THAT(exportedNames(), ElementsAre("line", "line", "box", "under box"));
    EXPECT_THAT(exportErrorList(), IsEmpty());
}

TEST_F(SceneWalkTest, UnsupportedAndFailingLightsAreReported) {
    // This light's class id is one the walk reports as unsupported; the omni lamp next to it is
    // exported.
    withObject(node(u"sun"), new GenLight(Class_ID(0x1013, 0)));
    withObject(node(u"lamp"), new GenLight(OMNI_LIGHT_CLASS_ID));
    // The light's own reading of its user text fails; the walk names the node and goes on to its children.
    INode* broken = withText(withObject(node(u"broken"), new GenLight(FREE_SPOT_LIGHT_CLASS_ID)), u"softness = ");
    node(u"after", broken);
    walkScene();
    // Only the lamp becomes a light node: sun is unsupported and broken fails.
    EXPECT_EQ(root->lightNodes.size(), 1u);
    const std::vector<std::string> errors = exportErrorsWithoutPositions();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Unsupported source of light. Node: sun.");
    EXPECT_THAT(errors[1], ::testing::EndsWith(" Node: broken."));
    // "after", the child of broken, is still walked and comes last.
    EXPECT_EQ(exportedNames().back(), "after");
}

TEST_F(SceneWalkTest, HelpersBecomeConnectorsUnlessTheirNameOrGroupSaysOtherwise) {
    hoststub::scene().set_file_path(u"C:\\models\\Tank.max");
    for (const char16_t* name : {u"ORIGIN", u"origin", u"TANK", u"lights_direction_1", u"group", u"hatch"})
        withObject(node(name), new DummyObject);
    hoststub::scene().find_node(u"group")->SetGroupHead(TRUE);
    hoststub::scene().find_node(u"ORIGIN")->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));
    walkScene();
    // The scene file is named Tank. The helpers TANK and lights_direction_1 and the group head are
    // not made connectors. Of ORIGIN and origin, a single connector named origin remains.
    EXPECT_THAT(connectorNames(), ElementsAre("origin", "hatch"));
    // ORIGIN's translation (1, 2, 3) becomes the shapes' origin unchanged.
    EXPECT_EQ(shapes.origin, osg::Vec3d(1, 2, 3));
}

TEST_F(SceneWalkTest, ALodRootExportsItsChildrenOnce) {
    // A lod_root dummy whose text maps each child's name to a vec2 range: Far 100..500 and Near
    // 0..100.
    INode* lods = withText(withObject(node(u"Lods"), new DummyObject),
                           u"TYPE = 'lod_root', Far = {'vec2', 100, 500}, Near = {'vec2', 0, 100}");
    node(u"Far", lods);
    node(u"Near", lods);
    walkScene();
    // After the walk the node index is 3. The names show each child once, Near before Far, after
    // Lods and a node with an empty name.
    EXPECT_EQ(walk.nodeIndex(), 3u);
    EXPECT_THAT(exportedNames(), ElementsAre("Lods", "", "Near", "Far"));
    EXPECT_THAT(exportErrorList(), IsEmpty());
}

// Every host material as one model material with positions only, so skinned meshes become skin nodes.
class PositionMaterials : public MeshMaterials {
public:
    // Every call hands out the same PropertiesSet, whose Position0 entry of the vertex format is
    // set to 4.
    model::MaterialPtr getMaterial(Mtl*, std::uint32_t, const char*, INode*) override {
        return model::MaterialPtr(material.get());
    }
    void getTextureChannels(const model::BaseMaterial*, kx::vector<std::uint32_t>& out) override { out.clear(); }

    kx::Ptr<model::PropertiesSet> material = [] {
        kx::Ptr<model::PropertiesSet> m(new model::PropertiesSet);
        m->vertexFormat[model::Position0] = 4;
        return m;
    }();
};

// Adds a registered bone, a shared skin material and a second SceneWalk whose geometry uses
// PositionMaterials, so the skinned meshes come out as SkinNodes.
class SkinBoxWalkTest : public SceneWalkTest {
protected:
    void SetUp() override {
        SceneWalkTest::SetUp();
        bone_ = node(u"bone");
        bones.addBone(bone_);
        material_ = hoststub::scene().create_material(u"skin");
    }

    // A one-triangle mesh under a Skin modifier whose every vertex follows `bone_`.
    INode* skinnedTriangle(const MSTR& name, INode* hostParent) {
        Mesh mesh;
        mesh.setNumVerts(3);
        mesh.setNumFaces(1);
        mesh.setVert(1, Point3(1, 0, 0));
        mesh.setVert(2, Point3(0, 1, 0));
        mesh.faces[0].setVerts(0, 1, 2);
        // Modifier, triangle and derived object are all owned by the scene; the derived object
        // stacks the skin modifier on the triangle.
        auto* skin = hoststub::scene().own(std::make_unique<hoststub::SkinModifier>());
        skin->AddBone(bone_);
        auto* triangle = hoststub::scene().own(std::make_unique<TriObject>(mesh));
        auto* derived = hoststub::scene().own(std::make_unique<IDerivedObject>(triangle));
        derived->AddModifier(skin);
        INode* n = node(name, hostParent);
        n->SetObjectRef(derived);
        n->SetMtl(material_);
        // Each of the three vertices gets weight 1.0 for the skin's bone index 0, the one bone
        // added.
        for (int v = 0; v < 3; ++v)
            skin->Context(n).SetVertex(v, {{0, 1.0f}});
        return n;
    }

    std::map<std::string, SkinBox> skinBoxes() const {
        std::map<std::string, SkinBox> boxes;
        for (const auto& r : root->renderNodes)
            if (const auto* skin = dynamic_cast<const model::SkinNode*>(r.get()))
                boxes[skin->getName()] = skin->boundingBox;
        return boxes;
    }

    PositionMaterials positionMaterials;
    GeometryExport skinnedGeometry{*root, smoother, bones, positionMaterials};
    SceneWalk skinWalk{bones, skinnedGeometry, shapes, fakeLights, 9};

private:
    INode* bone_ = nullptr;
    Mtl* material_ = nullptr;
};

TEST_F(SkinBoxWalkTest, ASkinBoxHelperGivesItsBoxToTheSkinsOfItsSubtreeOnly) {
    UserSettings::instance().setModelScale(5);
    INode* rig = node(u"rig");
    auto* helper = new DummyObject;
    helper->SetBox(Box3(Point3(-1, -2, -3), Point3(1, 2, 3)));
    INode* boxNode = withText(withObject(node(u"SkinBox", rig), helper), u"TYPE = 'skin_box'");
    // Moves the helper 10 along host z.
    boxNode->SetNodeTM(0, TransMatrix(Point3(0, 0, 10)));
    skinnedTriangle(u"body", boxNode);
    skinnedTriangle(u"arm", node(u"group", boxNode));
    INode* lods = withText(withObject(node(u"Lods", boxNode), new DummyObject),
                           u"TYPE = 'lod_root', Near = {'vec2', 0, 100}");
    skinnedTriangle(u"Near", lods);
    // After the helper under the same parent: the helper's box must not leak to its sibling.
    skinnedTriangle(u"outside", rig);

    // Handed down from above; skins outside a skin_box helper's subtree must keep it.
    const SkinBox handedDown{-5, -5, -5, 5, 5, 5};
    for (int i = 0; i < hoststub::scene().root()->NumberOfChildren(); ++i)
        skinWalk.exportNode(parent, hoststub::scene().root()->GetChildNode(i), handedDown);

    // The helper's box in the exported space: host z up becomes y, host y becomes -z.
    const SkinBox helperBox{-1, 7, -2, 1, 13, 2};
    const std::map<std::string, SkinBox> boxes = skinBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    for (const char* name : {"body", "arm", "Near"}) {
        SCOPED_TRACE(name);
        // "body" directly under the helper, "arm" under a group and "Near" under a LOD root all
        // take the helper's box.
        EXPECT_THAT(boxes.at(name), Pointwise(FloatNear(1e-4f), helperBox));
    }
    EXPECT_EQ(boxes.at("outside"), handedDown);
    EXPECT_THAT(exportErrorList(), IsEmpty());
}

}  // namespace
