// Each kind of scene-file content arrives in the host stand-in's objects with the values given.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host.h"
#include "host/plugin_manager.h"
#include "host/key_control.h"
#include "host/light.h"
#include "host/prs_control.h"
#include "host/shape.h"
#include "host/skin.h"
#include "host/std_mat.h"
#include "host/testing/reset.h"
#include "host/text.h"
#include "host/texmap.h"
#include "host/tri_object.h"
#include "scene_file.h"

using uvkhost::parse_scene;

namespace {

// Looks up a node by name; when it is missing, a failure naming it is recorded, the test goes on,
// and null is returned.
INode* node(const hoststub::Scene& scene, const char16_t* name) {
    INode* n = scene.find_node(name);
    EXPECT_NE(n, nullptr) << hoststub::to_utf8(name);
    return n;
}

// The node's position at time t, found by carrying the origin through the node's transform; for
// example, (10, 0, 0) for a node 5 units out under a parent scaled by 2.
Point3 origin_at(INode* n, TimeValue t) { return Point3(0, 0, 0) * n->GetNodeTM(t); }

// Compares each coordinate within 1e-4, which leaves room for float error in values built from
// keys, scales and a turn.
void expect_near(const Point3& a, const Point3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Two nodes share one mesh whose faces, map channels and given normals arrive as written; a mesh
// of another class converts to a triangle object on request.
TEST(SceneContent, MeshesKeepFacesMapChannelsAndGivenNormals) {
    const auto scene = parse_scene(R"({
      "objects": [
        {"id": "quad", "type": "mesh", "verts": [[0,0,0], [1,0,0], [1,1,0], [0,1,0]],
         "faces": [{"verts": [0,1,2], "smoothing": "0x80000001", "materialId": 3}, {"verts": [0,2,3]}],
         "maps": [{"channel": 2, "verts": [[0,0,0], [1,1,0]], "faces": [[0,1,1], [0,1,0]]}],
         "normals": [{"normals": [{"normal": [0,0,1], "smoothing": 1, "materialId": 3}]},
                     {"normals": [{"normal": [1,0,0]}, {"normal": [0,1,0], "smoothing": 2}], "specified": true},
                     {"normals": []},
                     {"normals": [{"normal": [0,0,-1]}]}]},
        {"id": "other", "type": "mesh", "class": [1, 2], "verts": [[0,0,0], [1,0,0], [0,1,0]],
         "faces": [{"verts": [0,1,2]}]}
      ],
      "nodes": [{"name": "A", "object": "quad"}, {"name": "B", "object": "quad"}, {"name": "C", "object": "other"}]
    })").scene;

    // Both nodes show the one object.
    Object* object = node(*scene, u"A")->GetObjectRef();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(node(*scene, u"B")->GetObjectRef(), object);
    ASSERT_EQ(object->ClassID(), TRIOBJECT_CLASS_ID);
    Mesh& mesh = static_cast<TriObject*>(object)->GetMesh();
    ASSERT_EQ(mesh.getNumVerts(), 4);
    ASSERT_EQ(mesh.getNumFaces(), 2);
    EXPECT_EQ(mesh.getVert(2), Point3(1, 1, 0));
    EXPECT_EQ(mesh.faces[0].getVert(2), 2u);
    // The smoothing given as the text "0x80000001" arrives as that bit mask; the second face gave
    // no smoothing and gets 0.
    EXPECT_EQ(mesh.faces[0].getSmGroup(), 0x80000001u);
    EXPECT_EQ(mesh.faces[0].getMatID(), 3);
    EXPECT_EQ(mesh.faces[1].getSmGroup(), 0u);
    EXPECT_EQ(mesh.faces[1].getVert(2), 3u);

    // Only channel 2 was given, yet three maps exist: channels 0 to 2 are made, and channel 1
    // stays empty.
    ASSERT_EQ(mesh.getNumMaps(), 3);
    EXPECT_EQ(mesh.Map(1).getNumVerts(), 0);
    EXPECT_EQ(mesh.Map(2).tv[1], Point3(1, 1, 0));
    // Face 1 of channel 2 is [0, 1, 0], so its second corner is map vertex 1.
    EXPECT_EQ(mesh.Map(2).tf[1].getTVert(1), 1u);

    // The normals given survive a build, which only adds the face normals.
    mesh.buildRenderNormals();
    // The four entries of "normals" go to the four vertices in order; vertex 0 holds one normal,
    // so its count in rFlags is 1 and the normal sits in rn.
    RVertex* first = mesh.getRVertPtr(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rFlags, 1u);
    EXPECT_EQ(first->rn.getNormal(), Point3(0, 0, 1));
    EXPECT_EQ(first->rn.getSmGroup(), 1u);
    EXPECT_EQ(first->rn.mtlIndex, 3);
    RVertex* second = mesh.getRVertPtr(1);
    // Vertex 1 holds two normals and was marked specified, so its count is 2 plus the specified
    // flag, and both normals sit in ern.
    EXPECT_EQ(second->rFlags, 2u | SPECIFIED_NORMAL);
    ASSERT_EQ(second->ern.size(), 2u);
    EXPECT_EQ(second->ern[1].getNormal(), Point3(0, 1, 0));
    EXPECT_EQ(second->ern[1].getSmGroup(), 2u);
    // An empty list leaves vertex 2 with no normals at all.
    EXPECT_EQ(mesh.getRVertPtr(2)->rFlags & NORCT_MASK, 0u);
    // Face 0 runs through (0,0,0), (1,0,0) and (1,1,0); the cross product of its two edges from
    // the first corner is (0,0,1).
    EXPECT_EQ(mesh.getFaceNormal(0), Point3(0, 0, 1));

    // Geometry of another class converts to a new triangle object that the caller releases.
    Object* other = node(*scene, u"C")->GetObjectRef();
    // The class pair [1, 2] becomes the object's class id.
    EXPECT_EQ(other->ClassID(), Class_ID(1, 2));
    // Counts the live triangle objects before the conversion; the count must come back after
    // DeleteThis, so the conversion leaves nothing of that kind alive.
    const int live = hoststub::testing::live_tri_objects();
    Object* copy = other->ConvertToType(0, TRIOBJECT_CLASS_ID);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, other);
    EXPECT_EQ(static_cast<TriObject*>(copy)->GetMesh().getNumFaces(), 1);
    copy->DeleteThis();
    EXPECT_EQ(hoststub::testing::live_tri_objects(), live);
}

// Curves, helpers and a light arrive with their knots, boxes and light values, and the light's
// projector map is found by its id.
TEST(SceneContent, ShapesHelpersAndLights) {
    const auto scene = parse_scene(R"({
      "maps": [{"id": "gobo", "file": "C:\\maps\\gobo.png"}],
      "objects": [
        {"id": "path", "type": "shape", "curves": [
          {"knots": [[0,0,0], [10,0,0], {"point": [10,10,0], "in": [10,5,0]}]},
          {"closed": true, "knots": [[0,0,5], [4,0,5]]}]},
        {"id": "box", "type": "helper", "class": "point", "box": [[-1,-2,-3], [1,2,3]]},
        {"id": "plain", "type": "helper"},
        {"id": "lamp", "type": "light", "class": "spot", "color": [1, 0.5, 0.25], "multiplier": 2,
         "attenEnd": 300, "hotspot": 20, "falloff": 40, "projectorMap": "gobo", "answers": ["0x10d0"]}
      ],
      "nodes": [{"name": "Path", "object": "path"}, {"name": "Box", "object": "box"},
                {"name": "Plain", "object": "plain"}, {"name": "Lamp", "object": "lamp"}]
    })").scene;

    auto* shape = static_cast<ShapeObject*>(node(*scene, u"Path")->GetObjectRef());
    EXPECT_EQ(shape->SuperClassID(), SHAPE_CLASS_ID);
    ASSERT_EQ(shape->NumberOfCurves(0), 2);
    EXPECT_EQ(shape->NumberOfPieces(0, 0), 2);
    EXPECT_EQ(shape->NumberOfPieces(0, 1), 2);  // closed: back to the first knot
    // The first piece runs from (0,0,0) to (10,0,0), and halfway along it is (5,0,0).
    expect_near(shape->InterpPiece3D(0, 0, 0, 0.5f), Point3(5, 0, 0));
    // The end of piece 1 is the third knot, (10,10,0), whatever its in handle.
    expect_near(shape->InterpPiece3D(0, 0, 1, 1.0f), Point3(10, 10, 0));
    // The closing piece runs from (4,0,5) back to (0,0,5), so its halfway point is (2,0,5).
    expect_near(shape->InterpPiece3D(0, 1, 1, 0.5f), Point3(2, 0, 5));

    auto* box = static_cast<DummyObject*>(node(*scene, u"Box")->GetObjectRef());
    EXPECT_EQ(box->SuperClassID(), HELPER_CLASS_ID);
    // "class": "point" picks the point helper class.
    EXPECT_EQ(box->ClassID(), POINT_HELPER_CLASS_ID);
    EXPECT_EQ(box->GetBox(), Box3(Point3(-1, -2, -3), Point3(1, 2, 3)));
    auto* plain = static_cast<DummyObject*>(node(*scene, u"Plain")->GetObjectRef());
    // A helper given no class and no box is a dummy with a unit cube around the origin, half-size
    // 0.5.
    EXPECT_EQ(plain->ClassID(), DUMMY_HELPER_CLASS_ID);
    EXPECT_EQ(plain->GetBox(), Box3(Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f)));

    auto* light = static_cast<GenLight*>(node(*scene, u"Lamp")->GetObjectRef());
    EXPECT_EQ(light->ClassID(), SPOT_LIGHT_CLASS_ID);
    // The light's values are read back through its state at time 0, not from its fields.
    LightState state;
    Interval valid = FOREVER;
    ASSERT_EQ(light->EvalLightState(0, valid, &state), REF_SUCCEED);
    EXPECT_EQ(state.color, Color(1, 0.5f, 0.25f));
    EXPECT_EQ(state.intens, 2);
    EXPECT_EQ(state.attenEnd, 300);
    EXPECT_EQ(state.hotsize, 20);
    EXPECT_EQ(state.fallsize, 40);
    EXPECT_TRUE(light->GetProjector());
    ASSERT_NE(light->GetProjMap(), nullptr);
    EXPECT_EQ(MSTR(static_cast<BitmapTex*>(light->GetProjMap())->GetMapName()), u"C:\\maps\\gobo.png");
    // The number in "answers" makes the light return itself for that interface id; the helper,
    // which has no such list, returns null.
    EXPECT_EQ(light->GetInterface(0x10d0), light);
    EXPECT_EQ(plain->GetInterface(0x10d0), nullptr);
}

// Materials, maps and parameter blocks arrive with their values; maps and controllers named by id
// are shared objects, not copies.
TEST(SceneContent, MaterialsMapsAndParameterBlocks) {
    const auto scene = parse_scene(R"({
      "controllers": [{"id": "fade", "type": "float", "keys": [{"time": 0, "value": 1}, {"time": 100, "value": 0}]}],
      "maps": [
        {"id": "wood", "name": "Wood Map", "file": "C:\\maps\\wood.png", "channel": 3, "uOffset": 0.25,
         "vOffset": -0.5, "uTiling": 2, "vTiling": 4, "wAngle": 1.5, "tiling": 5},
        {"id": "mix", "class": [7, 8], "subTexmaps": [{"slot": "Base", "map": "wood"}, {"slot": "Mask", "on": false}]}
      ],
      "materials": [
        {"name": "Std", "twoSided": true, "ambient": [0.1, 0.2, 0.3], "diffuse": [0.4, 0.5, 0.6],
         "specularLevel": 35, "glossiness": 20, "selfIllum": [0.7, 0.8, 0.9],
         "subTexmaps": [{"slot": "Diffuse Color", "map": "wood", "amount": 80}, {"slot": "Bump", "map": "mix", "on": false}],
         "paramBlocks": [{"id": 0, "params": [{"id": 0, "controllers": [null, null, null, null, null, null, null, null, "fade"]}]}]},
        {"name": "Deck", "class": ["0xcc02d", "0x5b07b"],
         "paramBlocks": [{"id": 0, "params": [{"id": 1, "values": ["C:\\maps\\normal.png"]}]}]},
        {"name": "Custom", "class": [5, 6],
         "paramBlocks": [{"id": 3, "name": "extra", "params": [
           {"id": 1, "name": "weights", "localName": "Weight", "type": "float", "values": [0.5, 1.5],
            "entryNames": ["Near Weight"], "controllers": [null, "fade"]},
           {"id": 2, "name": "tint", "type": "rgba", "values": [[1, 0, 0]]},
           {"id": 3, "name": "count", "type": "int", "values": [-7]},
           {"id": 4, "name": "flag", "type": "bool", "values": [true]},
           {"id": 5, "name": "label", "type": "string", "values": ["Hi"]},
           {"id": 6, "name": "image", "type": "bitmap", "values": ["C:\\maps\\x.png"]},
           {"id": 7, "name": "map", "type": "texmap", "values": ["mix"]}]}]}
      ]
    })").scene;

    // A material with no "class" becomes the standard material.
    auto* std = static_cast<StdMat2*>(scene->find_material(u"Std"));
    ASSERT_EQ(std->ClassID(), STANDARD_MTL_CLASS_ID);
    EXPECT_TRUE(std->GetTwoSided());
    EXPECT_EQ(std->GetAmbient(), Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(std->GetDiffuse(), Color(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(std->GetShader()->GetSpecularLevel(), 35);
    EXPECT_EQ(std->GetShader()->GetGlossiness(), 20);
    EXPECT_EQ(std->GetShader()->GetSelfIllumClr(), Color(0.7f, 0.8f, 0.9f));
    // The standard material has STD_MAP_SLOTS slots, and the slot names put the two maps at 1
    // ("Diffuse Color") and 8 ("Bump").
    ASSERT_EQ(std->NumSubTexmaps(), STD_MAP_SLOTS);
    EXPECT_EQ(std->GetSubTexmap(1)->GetName(), u"Wood Map");
    EXPECT_TRUE(std->SubTexmapOn(1));
    EXPECT_FALSE(std->SubTexmapOn(8));
    IParamBlock2* maps = std->GetParamBlockByID(0);
    // The amount 80 goes to the amount of the same slot, entry 1.
    EXPECT_EQ(maps->GetFloat(StdMat2::map_amounts, 0, 1), 80);
    // The controllers list holds eight nulls and then "fade", so entry 8, the Bump amount, is the
    // animated one.
    EXPECT_EQ(maps->SubAnimName(8), u"Bump Amount");
    Control* fade = static_cast<Control*>(maps->SubAnim(8)->GetInterface(I_CONTROL));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->NumKeys(), 2);

    auto* wood = static_cast<BitmapTex*>(std->GetSubTexmap(1));
    EXPECT_EQ(MSTR(wood->GetMapName()), u"C:\\maps\\wood.png");
    EXPECT_EQ(wood->GetMapChannel(), 3);
    StdUVGen* uv = wood->GetTheUVGen();
    EXPECT_EQ(uv->GetUOffs(0), 0.25f);
    EXPECT_EQ(uv->GetVOffs(0), -0.5f);
    EXPECT_EQ(uv->GetUScl(0), 2);
    EXPECT_EQ(uv->GetVScl(0), 4);
    EXPECT_EQ(uv->GetWAng(0), 1.5f);
    EXPECT_EQ(wood->GetTextureTiling(), U_WRAP | U_MIRROR);

    Texmap* mix = std->GetSubTexmap(8);
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->ClassID(), Class_ID(7, 8));
    ASSERT_EQ(mix->NumSubTexmaps(), 2);
    EXPECT_EQ(mix->GetSubTexmapSlotName(1), u"Mask");
    // "Base" names "wood", so the mix holds the very object in the material's diffuse slot.
    EXPECT_EQ(mix->GetSubTexmap(0), wood);
    // "Mask" gave no map and was switched off, so its slot is both empty and off.
    EXPECT_EQ(mix->GetSubTexmap(1), nullptr);
    EXPECT_FALSE(mix->SubTexmapOn(1));

    // A parameter block value given as a path becomes a bitmap with that name.
    PBBitmap* normal = scene->find_material(u"Deck")->GetParamBlock(0)->GetBitmap(1);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(MSTR(normal->bi.Name()), u"C:\\maps\\normal.png");

    // Block id 3 of a custom class, with a parameter for each of several value types.
    IParamBlock2* extra = scene->find_material(u"Custom")->GetParamBlockByID(3);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->GetDesc()->int_name, u"extra");
    EXPECT_EQ(extra->Count(1), 2);
    EXPECT_EQ(extra->GetLocalName(1), u"Weight");
    // entryNames names entries by index, so entry 0 gets "Near Weight".
    EXPECT_EQ(extra->GetLocalName(1, 0), u"Near Weight");
    // The arguments are id, time and entry: entry 1 of weights is 1.5.
    EXPECT_EQ(extra->GetFloat(1, 0, 1), 1.5f);
    // An rgba value given three components reads back as that colour.
    EXPECT_EQ(extra->GetColor(2), Color(1, 0, 0));
    EXPECT_EQ(extra->GetInt(3), -7);
    // A bool true is kept as the int 1.
    EXPECT_EQ(extra->GetInt(4), 1);
    EXPECT_EQ(MSTR(extra->GetStr(5)), u"Hi");
    EXPECT_EQ(MSTR(extra->GetBitmap(6)->bi.Name()), u"C:\\maps\\x.png");
    // A texmap parameter names a map by id and gets the very same mix object.
    EXPECT_EQ(extra->GetTexmap(7), mix);
    // One controller animates parameters of two materials.
    EXPECT_EQ(extra->SubAnim(1)->GetInterface(I_CONTROL), fade);
    // The null before "fade" leaves entry 0 with no controller.
    EXPECT_EQ(extra->SubAnim(0)->GetInterface(I_CONTROL), nullptr);
}

// Nodes driven by a shared motion controller move, turn and scale with its keys, and a child
// follows its parent.
TEST(SceneContent, AnimatedNodesFollowTheirKeysAndParents) {
    const auto scene = parse_scene(R"({
      "controllers": [
        {"id": "slide", "type": "position", "keys": [{"time": 0, "value": [0,0,0]}, {"time": 4800, "value": [100,0,0]}]},
        {"id": "turn", "type": "rotation", "keys": [{"time": 0, "value": [0,0,0,1]},
                                                   {"time": 4800, "value": [0,0,0.70710678,0.70710678]}]},
        {"id": "grow", "type": "scale", "value": [2,2,2]},
        {"id": "motion", "type": "prs", "position": "slide", "rotation": "turn", "scale": "grow"},
        {"id": "blink", "type": "onOff", "keys": [{"time": 0, "value": 1}, {"time": 2400, "value": 0}]},
        {"id": "spare", "type": "point3", "value": [1,2,3]}
      ],
      "nodes": [
        {"name": "Crate", "controller": "motion", "visibility": "blink", "children": [
          {"name": "Lid", "transform": [[1,0,0],[0,1,0],[0,0,1],[5,0,0]]}]},
        {"name": "Twin", "controller": "motion"}
      ]
    })").scene;

    INode* crate = node(*scene, u"Crate");
    INode* lid = node(*scene, u"Lid");
    Control* motion = crate->GetTMController();
    ASSERT_NE(motion, nullptr);
    // Twin names the same controller id and gets the same object, not a copy.
    EXPECT_EQ(node(*scene, u"Twin")->GetTMController(), motion);
    // Attaching the controller left its keys as the file gave them.
    EXPECT_EQ(motion->GetPositionController()->NumKeys(), 2);
    EXPECT_EQ(motion->GetRotationController()->NumKeys(), 2);
    // Scale was given as one value, not as keys, so its controller has no keys.
    EXPECT_EQ(motion->GetScaleController()->NumKeys(), 0);

    expect_near(origin_at(crate, 0), Point3(0, 0, 0));
    // At 2400, halfway between the keys at 0 and 4800, the position is halfway between (0,0,0) and
    // (100,0,0).
    expect_near(origin_at(crate, 2400), Point3(50, 0, 0));
    expect_near(origin_at(crate, 4800), Point3(100, 0, 0));
    // The child sits 5 units out in its parent's scaled and turned frame.
    expect_near(origin_at(lid, 0), Point3(10, 0, 0));
    // The quaternion (0, 0, 0.7071, 0.7071) is a quarter turn about z.
    const Point3 turned = Point3(10, 0, 0) * RotateMatrix(Quat(0, 0, 0.70710678f, 0.70710678f));
    expect_near(origin_at(lid, 4800), Point3(100, 0, 0) + turned);
    // A quarter turn moves (10,0,0) to a point at right angles to it, and the distance between the
    // two is sqrt(10² + 10²) = sqrt(200).
    EXPECT_NEAR(Length(turned - Point3(10, 0, 0)), std::sqrt(200.0f), 1e-3f);

    // The on/off keys hold 1 from time 0 until 2400, so the node is still visible at 2399 and
    // hidden at 4000.
    EXPECT_EQ(crate->GetVisibility(0), 1);
    EXPECT_EQ(crate->GetVisibility(2399), 1);
    EXPECT_EQ(crate->GetVisibility(4000), 0);
    // The child has no visibility controller of its own; the parent's is not copied to it.
    EXPECT_EQ(lid->GetVisController(), nullptr);
}

// A derived object puts a skin modifier over a mesh; the bones and weights name nodes by their
// ids.
TEST(SceneContent, SkinModifiersWeighTheirNodesVertices) {
    const auto scene = parse_scene(R"({
      "objects": [
        {"id": "body", "type": "mesh", "verts": [[0,0,0], [1,0,0], [0,1,0]], "faces": [{"verts": [0,1,2]}]},
        {"id": "skin", "type": "skin", "bones": ["hip", "knee"],
         "weights": [{"node": "leg", "vertices": [[[0, 1]], [[0, 0.25], [1, 0.75]], []]}]},
        {"id": "skinned", "type": "derived", "base": "body", "modifiers": ["skin"]}
      ],
      "nodes": [{"name": "Leg", "id": "leg", "object": "skinned"},
                {"name": "Hip", "id": "hip", "children": [{"name": "Knee", "id": "knee"}]}]
    })").scene;

    INode* leg = node(*scene, u"Leg");
    auto* derived = static_cast<IDerivedObject*>(leg->GetObjectRef());
    ASSERT_EQ(derived->SuperClassID(), DERIVED_OBJECT_CLASS_ID);
    // The base "body" stays a triangle object beneath the modifier.
    EXPECT_EQ(derived->GetObjRef()->ClassID(), TRIOBJECT_CLASS_ID);
    ASSERT_EQ(derived->NumModifiers(), 1);
    Modifier* modifier = derived->GetModifier(0);
    ASSERT_EQ(modifier->ClassID(), SKIN_MODIFIER_CLASS_ID);

    auto* skin = static_cast<ISkin*>(modifier->GetInterface(I_SKIN));
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetNumBones(), 2);
    // The bones are named by the node ids "hip" and "knee", not by node names, and keep the order
    // given.
    EXPECT_EQ(skin->GetBone(0), node(*scene, u"Hip"));
    EXPECT_EQ(skin->GetBone(1), node(*scene, u"Knee"));
    // Weights were given only for the node id "leg".
    ISkinContextData* weights = skin->GetContextInterface(leg);
    ASSERT_NE(weights, nullptr);
    // Each vertex lists [bone index, weight] pairs: vertex 1 has two, the second for bone 1 and
    // the first weighing 0.25, while vertex 2 has none.
    ASSERT_EQ(weights->GetNumPoints(), 3);
    EXPECT_EQ(weights->GetNumAssignedBones(0), 1);
    EXPECT_EQ(weights->GetNumAssignedBones(1), 2);
    EXPECT_EQ(weights->GetAssignedBone(1, 1), 1);
    EXPECT_EQ(weights->GetBoneWeight(1, 0), 0.25f);
    EXPECT_EQ(weights->GetNumAssignedBones(2), 0);
    // No weights were given for Hip, so it has no context.
    EXPECT_EQ(skin->GetContextInterface(node(*scene, u"Hip")), nullptr);
    // Gives back the interface taken above.
    modifier->ReleaseInterface(I_SKIN, skin);
}

// Shown scenes change the host's state; each test leaves it as it found it.
class ShownScene : public ::testing::Test {
protected:
    // Resets the host first, then puts back the ticks per frame saved before the test, so the
    // saved value is what remains.
    void TearDown() override {
        hoststub::testing::reset_host();
        SetTicksPerFrame(ticksPerFrame_);
    }

private:
    // Read when the fixture object is made, before the test body changes the ticks.
    const int ticksPerFrame_ = GetTicksPerFrame();
};

// Settings parsed from a file reach the host only when show_scene takes the file.
TEST_F(ShownScene, HostSettingsApplyOnceTheSceneIsShown) {
    uvkhost::SceneFile file = parse_scene(R"({
      "version": "27.1.0.4096",
      "folders": [{"id": 30, "path": "C:\\icons"}, {"id": 4, "path": "C:\\help"}],
      "time": {"ticksPerFrame": 200, "current": 960},
      "nodes": [{"name": "A", "id": "a"}, {"name": "B", "id": "b"}],
      "selection": ["b", "a"]
    })");
    // Nothing reaches the host before the scene is shown.
    EXPECT_EQ(MSTR(hoststub::host_version()), u"1.0.0.0");
    EXPECT_EQ(GetCOREInterface()->GetSelNodeCount(), 0);

    // The node pointers are taken before the file is moved into show_scene.
    INode* a = file.scene->find_node(u"A");
    INode* b = file.scene->find_node(u"B");
    uvkhost::show_scene(std::move(file));
    Interface* ip = GetCOREInterface();
    EXPECT_EQ(MSTR(hoststub::host_version()), u"27.1.0.4096");
    EXPECT_EQ(MSTR(ip->GetDir(APP_ICONS_DIR)), u"C:\\icons");
    EXPECT_EQ(MSTR(ip->GetDir(APP_HELP_DIR)), u"C:\\help");
    EXPECT_EQ(GetTicksPerFrame(), 200);
    EXPECT_EQ(ip->GetTime(), 960);
    // The selection keeps the order given, "b" and then "a", matched by node id.
    ASSERT_EQ(ip->GetSelNodeCount(), 2);
    EXPECT_EQ(ip->GetSelNode(0), b);
    EXPECT_EQ(ip->GetSelNode(1), a);
}

// A scene with no version and no time leaves the host values set before it unchanged.
TEST_F(ShownScene, AFileWithoutSettingsLeavesTheHostAsItWas) {
    hoststub::set_host_version(u"3.2.1.0");
    SetTicksPerFrame(80);
    uvkhost::show_scene(parse_scene(R"({"nodes": [{"name": "A"}]})"));
    EXPECT_EQ(MSTR(hoststub::host_version()), u"3.2.1.0");
    EXPECT_EQ(GetTicksPerFrame(), 80);
    // The scene's one node becomes the first child of the root.
    EXPECT_EQ(GetCOREInterface()->GetRootNode()->GetChildNode(0)->GetName(), MSTR(u"A"));
}

// Plug-in objects come back through the test module's own Load, with their references restored after it.
class PluginObjects : public ::testing::Test {
protected:
    // The plug-in is loaded once for the whole suite and unloaded after the suite's last test.
    static void SetUpTestSuite() { plugins().load(KX_GRAPH_PLUGIN); }
    static void TearDownTestSuite() { plugins().unload_all(); }
    // A function-local static, so the single manager exists when SetUpTestSuite first asks for it
    // and is shared by every test.
    static hoststub::PluginManager& plugins() {
        static hoststub::PluginManager manager;
        return manager;
    }
};

// The module's sum controller saves its part count in chunk 0x10, its note attribute a name in chunk 0x20.
constexpr const char* pluginScene = R"({
  "controllers": [
    {"id": "two", "type": "float", "value": 2},
    {"id": "ramp", "type": "float", "keys": [{"time": 0, "value": 1}, {"time": 4800, "value": 3}]},
    {"id": "sum", "class": ["0x6a110001", 1], "superClass": "0x9003", "data": "10000400000002000000",
     "refs": ["two", "ramp"]},
    {"id": "note", "class": ["0x6a110002", 2], "superClass": "0x1160", "data": "2000080000004c00690064000000"},
    {"id": "unused", "class": ["0x6a110001", 1], "superClass": "0x9003", "data": "10000400000001000000",
     "refs": ["ramp"]}
  ],
  "materials": [{"name": "M", "custAttribs": [null, "note"]}],
  "nodes": [{"name": "Box", "visibility": "sum", "custAttribs": ["note"]}]
})";

// The sum is rebuilt by the plug-in's own Load from its data and then given its references; its
// value is the sum of "two" and "ramp".
TEST_F(PluginObjects, AreRestoredThroughTheirOwnLoad) {
    const auto scene = parse_scene(pluginScene, plugins()).scene;
    INode* box = node(*scene, u"Box");
    Control* sum = box->GetVisController();
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->ClassID(), Class_ID(0x6a110001, 1));
    ASSERT_EQ(sum->NumRefs(), 2);
    EXPECT_EQ(sum->SubAnimName(1), u"Part B");
    // At time 0 the sum is 2 + 1 = 3; at 4800 the ramp reaches 3, giving 5.
    EXPECT_EQ(box->GetVisibility(0), 3);
    EXPECT_EQ(box->GetVisibility(4800), 5);

    ICustAttribContainer* attribs = box->GetCustAttribContainer();
    ASSERT_NE(attribs, nullptr);
    ASSERT_EQ(attribs->GetNumCustAttribs(), 1);
    // The attribute's name comes from the data its Load read.
    EXPECT_EQ(MSTR(attribs->GetCustAttrib(0)->GetName()), u"Lid");
    ICustAttribContainer* mtlAttribs = scene->find_material(u"M")->GetCustAttribContainer();
    ASSERT_NE(mtlAttribs, nullptr);
    ASSERT_EQ(mtlAttribs->GetNumCustAttribs(), 2);
    // The null keeps the material's slot 0 empty, and slot 1 holds the same note object as the
    // node.
    EXPECT_EQ(mtlAttribs->GetCustAttrib(0), nullptr);
    EXPECT_EQ(mtlAttribs->GetCustAttrib(1), attribs->GetCustAttrib(0));
}

// Each faulty scene must be refused with a SceneFileError carrying exactly the given text.
TEST_F(PluginObjects, RefusalsLeaveNothingAlive) {
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        // The module's Load refuses more than 64 parts.
        {R"({"controllers": [{"id": "s", "class": ["0x6a110001", 1], "superClass": "0x9003",
             "data": "10000400000041000000"}]})",
         "$.controllers[0].data: the object's Load refused its data"},
        {R"({"controllers": [{"id": "s", "class": ["0x6a110001", 1], "superClass": "0x9003",
             "data": "1000040000"}]})",
         "$.controllers[0].data: the object's Load refused its data"},
        {R"({"controllers": [{"id": "s", "class": ["0x6a110001", 9], "superClass": "0x9003"}]})",
         "$.controllers[0].class: no loaded plug-in makes objects of this class and super class"},
        {R"({"controllers": [{"id": "s", "class": ["0x6a110001", 1], "superClass": "0x9005"}]})",
         "$.controllers[0].class: no loaded plug-in makes objects of this class and super class"},
        {R"({"controllers": [{"id": "s", "class": ["0x6a110001", 1], "superClass": "0x9003", "refs": ["s"]}]})",
         "$.controllers[0].refs[0]: names no controller defined before it"},
        {R"({"controllers": [{"id": "s", "class": ["0x6a110001", 1], "superClass": "0x9003"}],
             "nodes": [{"name": "A", "custAttribs": ["s"]}]})",
         "$.nodes[0].custAttribs[0]: not a custom attribute"},
        // The sum takes float controllers only; the scene names other kinds of objects where controllers go.
        {R"({"controllers": [{"id": "n", "class": ["0x6a110002", 2], "superClass": "0x1160"},
                             {"id": "s", "class": ["0x6a110001", 1], "superClass": "0x9003",
                              "data": "10000400000001000000", "refs": ["n"]}]})",
         "$.controllers[1].refs[0]: the object's reference slot refuses this entry"},
        {R"({"controllers": [{"id": "p", "type": "point3"},
                             {"id": "s", "class": ["0x6a110001", 1], "superClass": "0x9003",
                              "data": "10000400000002000000", "refs": [null, "p"]}]})",
         "$.controllers[1].refs[1]: the object's reference slot refuses this entry"},
        {R"({"controllers": [{"id": "n", "class": ["0x6a110002", 2], "superClass": "0x1160"}],
             "nodes": [{"name": "A", "visibility": "n"}]})",
         "$.nodes[0].visibility: expected a float controller"},
        // Plug-in objects were loaded before the fault; none outlives the refusal.
        {R"({"controllers": [{"id": "n", "class": ["0x6a110002", 2], "superClass": "0x1160"},
                             {"id": "s", "class": ["0x6a110001", 1], "superClass": "0x9003"}],
             "nodes": [{"name": "A", "visibility": "s", "custAttribs": ["n"], "material": "none"}]})",
         "$.nodes[0].material: no material of this name"},
    };
    for (const auto& c : cases) {
        try {
            parse_scene(c.json, plugins());
            // Reaching this line means the scene was accepted, which counts as a failure.
            ADD_FAILURE() << c.json;
        } catch (const uvkhost::SceneFileError& e) {
            // Compares the whole message, path included.
            EXPECT_STREQ(e.what(), c.message) << c.json;
        }
    }
}

}  // namespace
