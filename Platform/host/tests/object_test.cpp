/*
 * Tests the host's geometry and scene classes. TriObject conversion and ownership are checked with
 * the live_tri_objects counter, and nodes must evaluate through derived objects down to the base.
 * Mesh tests cover material ids, map channels, and face and render normals under smoothing groups.
 * The skin modifier hands out ISkin interfaces whose calls are recorded, and shape curves
 * interpolate Bezier pieces. folded_quad supplies two faces at right angles that share vertices 1
 * and 2, so the smoothing groups alone decide whether those vertices get one blended normal or one
 * per face.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host.h"
#include "host/scene.h"
#include "host/testing/calls.h"

using ::testing::ElementsAre;
using hoststub::testing::live_tri_objects;

namespace {

// Compares each axis within tol, since normalised vectors miss exact values in the last bits.
void expect_near(const Point3& a, const Point3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Two triangles folded along the edge from vertex 1 to vertex 2: face 0 lies in z = 0 facing +z, face 1 in x = 1
// facing +x.
Mesh folded_quad(DWORD group0, DWORD group1) {
    Mesh m;
    m.verts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, -1}};
    m.setNumFaces(2);
    // Face 0 normal: (v1 - v0) x (v2 - v0) = (1,0,0) x (1,1,0) = (0,0,1).
    m.faces[0].setVerts(0, 1, 2);
    m.faces[0].setSmGroup(group0);
    // Face 1 normal: (v3 - v1) x (v2 - v1) = (0,0,-1) x (0,1,0) = (1,0,0).
    m.faces[1].setVerts(1, 3, 2);
    m.faces[1].setSmGroup(group1);
    return m;
}

TEST(TriObject, ConversionOfAnotherClassIsACopyTheCallerDeletes) {
    const int before = live_tri_objects();
    hoststub::ConvertibleObject poly(folded_quad(1, 1));
    ASSERT_TRUE(poly.CanConvertToType(TRIOBJECT_CLASS_ID));
    EXPECT_FALSE(poly.CanConvertToType(Class_ID(1, 2)));
    // A class it cannot convert to gives null, not the object itself.
    EXPECT_EQ(poly.ConvertToType(0, Class_ID(1, 2)), nullptr);

    // From another class, conversion builds a new TriObject that the caller owns, so the live
    // count stays one higher until DeleteThis.
    Object* tri = poly.ConvertToType(0, TRIOBJECT_CLASS_ID);
    ASSERT_NE(tri, nullptr);
    EXPECT_NE(tri, static_cast<Object*>(&poly));
    EXPECT_EQ(tri->ClassID(), TRIOBJECT_CLASS_ID);
    EXPECT_EQ(static_cast<TriObject*>(tri)->GetMesh().getNumFaces(), 2);
    EXPECT_EQ(live_tri_objects(), before + 1);
    tri->DeleteThis();
    EXPECT_EQ(live_tri_objects(), before);

    TriObject own(folded_quad(1, 1));
    // A TriObject asked for its own class returns itself and makes nothing new; the count is one
    // higher only because own is alive.
    EXPECT_EQ(own.ConvertToType(0, TRIOBJECT_CLASS_ID), &own);
    EXPECT_EQ(live_tri_objects(), before + 1);
}

TEST(TriObject, SceneDeletesWhatItOwns) {
    const int before = live_tri_objects();
    {
        hoststub::Scene scene;
        // own takes the unique_ptr and hands back a raw pointer. The scene deletes the object once
        // at scope end, though two nodes refer to it.
        TriObject* tri = scene.own(std::make_unique<TriObject>());
        INode* a = scene.create_node(u"a");
        INode* b = scene.create_node(u"b");
        a->SetObjectRef(tri);  // two nodes share one object
        b->SetObjectRef(tri);
        EXPECT_EQ(a->EvalWorldState(0).obj, tri);
        EXPECT_EQ(b->EvalWorldState(0).obj, tri);
        EXPECT_EQ(live_tri_objects(), before + 1);
    }
    EXPECT_EQ(live_tri_objects(), before);
}

TEST(DerivedObject, NodeEvaluatesThroughTheModifierStackToItsBase) {
    TriObject base;
    IDerivedObject inner(&base), outer(&inner);
    hoststub::SkinModifier skin;
    Modifier other;
    inner.AddModifier(&skin);
    // Each AddModifier puts the new modifier at index 0, so index 0 is the last one added.
    inner.AddModifier(&other);  // goes on top
    EXPECT_EQ(outer.SuperClassID(), DERIVED_OBJECT_CLASS_ID);
    EXPECT_EQ(inner.NumModifiers(), 2);
    EXPECT_EQ(inner.GetModifier(0), &other);
    EXPECT_EQ(inner.GetModifier(1), &skin);
    // An index past the count gives null.
    EXPECT_EQ(inner.GetModifier(2), nullptr);
    EXPECT_EQ(outer.GetObjRef(), &inner);

    INode node;
    // A node with no object evaluates to a null object.
    EXPECT_EQ(node.EvalWorldState(0).obj, nullptr);
    node.SetObjectRef(&outer);
    EXPECT_EQ(node.GetObjectRef(), &outer);
    // Evaluation passes through outer and inner, and here yields base itself.
    EXPECT_EQ(node.EvalWorldState(0).obj, &base);
    // Converting to the base's own class returns base, as a TriObject does for itself.
    EXPECT_EQ(outer.ConvertToType(0, TRIOBJECT_CLASS_ID), &base);
}

TEST(Object, AnswersOnlyTheInterfacesASceneSwitchesOn) {
    TriObject tri;
    // An object answers an interface id only after AnswerInterface switches it on, and then
    // answers with itself. Other ids stay null.
    EXPECT_EQ(tri.GetInterface(0x10d0), nullptr);
    tri.AnswerInterface(0x10d0, true);
    EXPECT_EQ(tri.GetInterface(0x10d0), &tri);
    EXPECT_EQ(tri.GetInterface(0x10d1), nullptr);
    tri.AnswerInterface(0x10d0, false);
    EXPECT_EQ(tri.GetInterface(0x10d0), nullptr);
}

TEST(Mesh, FacesMapsAndGeometry) {
    Mesh m = folded_quad(1, 2);
    m.faces[1].setMatID(7);
    // The material id is kept in the top 16 bits of flags, so setting low bits leaves 7 in place.
    m.faces[1].flags |= 0x3;  // other flag bits keep the id
    EXPECT_EQ(m.faces[1].getMatID(), 7);
    EXPECT_EQ(m.faces[1].flags >> 16, 7u);
    EXPECT_EQ(m.faces[0].getMatID(), 0);

    expect_near(m.FaceNormal(0), Point3(0, 0, 1));
    expect_near(m.FaceNormal(1, TRUE), Point3(1, 0, 0));
    // The mean of (0,0,0), (1,0,0) and (1,1,0) is (2/3, 1/3, 0).
    expect_near(m.FaceCenter(0), Point3(2.0f / 3, 1.0f / 3, 0));

    // Channels 0 and 1. Channel 1 gets three texture vertices and two faces.
    m.setNumMaps(2);
    m.Map(1).tv = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    m.Map(1).setNumFaces(2);
    m.Map(1).tf[1].setTVerts(2, 1, 0);
    m.setNumMaps(3);  // growing keeps channel 1
    // Channel 2 exists after growing, though empty. Channel 3 is past the count.
    EXPECT_TRUE(m.mapSupport(2));
    EXPECT_FALSE(m.mapSupport(3));
    EXPECT_EQ(m.Map(1).getNumVerts(), 3);
    EXPECT_EQ(m.Map(1).tf[1].getTVert(0), 2u);
    EXPECT_EQ(m.Map(2).getNumFaces(), 0);
}

TEST(Mesh, RenderNormalsFollowSmoothingGroups) {
    // The two face normals (0,0,1) and (1,0,0) averaged and normalised, about (0.707, 0, 0.707).
    const Point3 diagonal = Normalize(Point3(1, 0, 1));
    struct Case {
        const char* name;
        DWORD group0, group1;
        DWORD sharedCount;  // render normals of the shared vertices 1 and 2
    };
    // Groups 3 and 2 share a bit, so they blend like equal groups. Groups 1 and 2 share none and
    // split. Group 0 on both faces gives no render normals.
    const Case cases[] = {{"same group", 1, 1, 1}, {"groups meet", 3, 2, 1}, {"apart", 1, 2, 2}, {"none", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m = folded_quad(c.group0, c.group1);
        EXPECT_EQ(m.getRVertPtr(0), nullptr);  // not built yet
        m.buildRenderNormals();
        expect_near(m.getFaceNormal(0), Point3(0, 0, 1));
        expect_near(m.getFaceNormal(1), Point3(1, 0, 0));
        for (int v : {1, 2}) {
            const RVertex& rv = *m.getRVertPtr(v);
            // The low NORCT_MASK bits of rFlags count the normals at the vertex.
            ASSERT_EQ(rv.rFlags & NORCT_MASK, c.sharedCount);
            EXPECT_FALSE(rv.rFlags & SPECIFIED_NORMAL);
            if (c.sharedCount == 1) {
                expect_near(rv.rn.getNormal(), diagonal);
                // A blended normal carries the union of the groups, 3 | 2 = 3 in the "groups meet"
                // case.
                EXPECT_EQ(rv.rn.getSmGroup(), c.group0 | c.group1);
            } else if (c.sharedCount == 2) {
                // Split normals sit in ern in face order, each with its own face's group.
                expect_near(rv.ern[0].getNormal(), Point3(0, 0, 1));
                EXPECT_EQ(rv.ern[0].getSmGroup(), c.group0);
                expect_near(rv.ern[1].getNormal(), Point3(1, 0, 0));
                EXPECT_EQ(rv.ern[1].getSmGroup(), c.group1);
            }
        }
        // Vertex 0 belongs to face 0 only.
        EXPECT_EQ(m.getRVertPtr(0)->rFlags, c.group0 ? 1u : 0u);
    }
}

TEST(Mesh, GroupsJoinThroughAThirdFace) {
    // Three faces fanned around vertex 0 with groups 1, 4 and 5: the first two meet only through the third.
    Mesh m;
    m.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 1}};
    m.setNumFaces(3);
    m.faces[0].setVerts(0, 1, 2);
    m.faces[0].setSmGroup(1);
    m.faces[1].setVerts(0, 2, 3);
    m.faces[1].setSmGroup(4);
    m.faces[2].setVerts(0, 3, 4);
    m.faces[2].setSmGroup(5);
    // Groups 1 and 4 share no bit, but each shares one with 5, so all three faces join into one
    // normal at vertex 0.
    m.buildRenderNormals();
    EXPECT_EQ(m.getRVertPtr(0)->rFlags, 1u);
    // The joined normal carries 1 | 4 | 5 = 5.
    EXPECT_EQ(m.getRVertPtr(0)->rn.getSmGroup(), 5u);
}

TEST(Mesh, ABuildAfterAChangeFollowsTheChange) {
    Mesh m = folded_quad(1, 1);
    m.buildRenderNormals();
    m.buildRenderNormals();  // unchanged: the same result
    expect_near(m.getRVertPtr(1)->rn.getNormal(), Normalize(Point3(1, 0, 1)));

    m.faces[1].setSmGroup(2);  // the faces part: two normals at the shared vertices
    m.buildRenderNormals();
    EXPECT_EQ(m.getRVertPtr(1)->rFlags & NORCT_MASK, 2u);

    // Face 1 becomes (0,0,1) x (0,1,0) = (-1,0,0), and the rebuild picks up the moved vertex.
    m.setVert(3, Point3(1, 0, 1));  // face 1 turns over
    m.buildRenderNormals();
    expect_near(m.getFaceNormal(1), Point3(-1, 0, 0));

    std::vector<RVertex> given(4);
    given[1].rFlags = SPECIFIED_NORMAL | 1;
    // Once normals are given with SPECIFIED_NORMAL, a rebuild keeps them instead of recomputing.
    m.setRenderNormals(given);
    m.buildRenderNormals();
    EXPECT_EQ(m.getRVertPtr(1)->rFlags, SPECIFIED_NORMAL | 1);
}

TEST(Mesh, RenderNormalsGivenVerbatimAreKept) {
    Mesh m = folded_quad(1, 1);
    std::vector<RVertex> given(4);
    given[1].rFlags = SPECIFIED_NORMAL | 1;
    given[1].rn.setNormal(Point3(0, 1, 0));
    given[2].rFlags = 2;
    given[2].ern = {RNormal{Point3(0, 0, 1), 1, 0}, RNormal{Point3(0, 0, -1), 2, 0}};
    // Given normals are kept as they are. This covers vertex 2's pair without SPECIFIED_NORMAL,
    // and vertex 0 left at zero flags though its face has group 1.
    m.setRenderNormals(given);
    m.buildRenderNormals();
    EXPECT_EQ(m.getRVertPtr(1)->rFlags, SPECIFIED_NORMAL | 1);
    EXPECT_EQ(m.getRVertPtr(1)->rn.getNormal(), Point3(0, 1, 0));
    EXPECT_EQ(m.getRVertPtr(2)->ern[1].getNormal(), Point3(0, 0, -1));
    EXPECT_EQ(m.getRVertPtr(0)->rFlags, 0u);
    expect_near(m.getFaceNormal(1), Point3(1, 0, 0));  // face normals are still computed
    // Only four render vertices were given, so index 4 gives null.
    EXPECT_EQ(m.getRVertPtr(4), nullptr);
}

TEST(Mesh, DegenerateAndBrokenFacesGiveZeroNormals) {
    Mesh m;
    m.verts = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    m.setNumFaces(2);
    // Collinear points have a zero cross product, so the normal stays zero instead of being
    // normalised.
    m.faces[0].setVerts(0, 1, 2);  // collinear
    m.faces[0].setSmGroup(1);
    m.faces[1].setVerts(0, 1, 9);  // names a vertex that does not exist
    m.faces[1].setSmGroup(1);
    m.buildRenderNormals();
    EXPECT_EQ(m.getFaceNormal(0), Point3());
    EXPECT_EQ(m.getFaceNormal(1), Point3());
    // Face 2 does not exist and also reads as zero.
    EXPECT_EQ(m.getFaceNormal(2), Point3());
    EXPECT_EQ(m.FaceNormal(1), Point3());
    // Faces whose normals are zero give vertex 0 no direction.
    EXPECT_EQ(m.getRVertPtr(0)->rn.getNormal(), Point3());
}

class SkinTest : public ::testing::Test {
protected:
    // Recording is switched on and emptied for each test, then emptied and switched off after, so
    // calls() holds only this test's calls.
    void SetUp() override {
        hoststub::testing::record_calls(true);
        hoststub::testing::clear_calls();
    }
    void TearDown() override {
        hoststub::testing::clear_calls();
        hoststub::testing::record_calls(false);
    }
};

TEST_F(SkinTest, BonesAndWeightsPerSkinnedNode) {
    INode boneA, boneB, skinned, other;
    hoststub::SkinModifier skin;
    skin.AddBone(&boneA);
    skin.AddBone(&boneB);
    // Each pair is a bone index and a weight. The data belongs to skinned only, so the lookup for
    // other below is null.
    skin.Context(&skinned).SetVertex(2, {{1, 0.75f}, {0, 0.25f}});
    // Bone index -1 is stored as given and read back unchanged.
    skin.Context(&skinned).SetVertex(0, {{-1, 0.5f}});

    EXPECT_EQ(skin.GetInterface(0x1234), nullptr);
    auto* iskin = static_cast<ISkin*>(skin.GetInterface(I_SKIN));
    ASSERT_NE(iskin, nullptr);
    EXPECT_EQ(iskin->GetNumBones(), 2);
    EXPECT_EQ(iskin->GetBone(1), &boneB);
    EXPECT_EQ(iskin->GetBone(2), nullptr);
    EXPECT_EQ(iskin->GetContextInterface(&other), nullptr);

    ISkinContextData* data = iskin->GetContextInterface(&skinned);
    ASSERT_NE(data, nullptr);
    // Setting vertex 2 makes three points, 0 to 2, and vertex 1 has no bones.
    EXPECT_EQ(data->GetNumPoints(), 3);
    EXPECT_EQ(data->GetNumAssignedBones(1), 0);
    EXPECT_EQ(data->GetNumAssignedBones(2), 2);
    EXPECT_EQ(data->GetAssignedBone(2, 0), 1);
    EXPECT_EQ(data->GetBoneWeight(2, 0), 0.75f);
    EXPECT_EQ(data->GetAssignedBone(2, 1), 0);
    EXPECT_EQ(data->GetBoneWeight(2, 1), 0.25f);
    EXPECT_EQ(data->GetAssignedBone(0, 0), -1);
    EXPECT_EQ(data->GetAssignedBone(2, 2), -1);  // out of range
    // Weights out of range read as 0.
    EXPECT_EQ(data->GetBoneWeight(7, 0), 0.0f);

    // Each successful I_SKIN GetInterface leaves one interface open until ReleaseInterface.
    EXPECT_EQ(skin.OpenInterfaces(), 1);
    skin.ReleaseInterface(I_SKIN, iskin);
    EXPECT_EQ(skin.OpenInterfaces(), 0);
    skin.ReleaseInterface(I_SKIN, iskin);  // a second release does not go below zero
    EXPECT_EQ(skin.OpenInterfaces(), 0);
    // The failed request is recorded too, as are both releases.
    EXPECT_THAT(hoststub::testing::calls(),
                ElementsAre("Skin.GetInterface(0x1234)", "Skin.GetInterface(0x10000)",
                            "Skin.ReleaseInterface(0x10000)", "Skin.ReleaseInterface(0x10000)"));
}

TEST(ShapeObject, PiecesAreBezierSpansBetweenKnots) {
    ShapeObject shape;
    EXPECT_EQ(shape.SuperClassID(), SHAPE_CLASS_ID);
    ShapeCurve open;
    open.knots = {ShapeKnot(Point3(0, 0, 0)), ShapeKnot(Point3(4, 0, 0), Point3(4, 2, 0), Point3(4, -2, 0)),
                  ShapeKnot(Point3(4, 4, 0))};
    ShapeCurve closed;
    closed.closed = true;
    closed.knots = {ShapeKnot(Point3(0, 0, 1)), ShapeKnot(Point3(1, 0, 1)), ShapeKnot(Point3(0, 1, 1))};
    shape.AddCurve(open);
    shape.AddCurve(closed);

    EXPECT_EQ(shape.NumberOfCurves(0), 2);
    // An open curve of three knots has two pieces. The closed one has three, counting the closing
    // piece.
    EXPECT_EQ(shape.NumberOfPieces(0, 0), 2);
    EXPECT_EQ(shape.NumberOfPieces(0, 1), 3);  // closing piece included
    EXPECT_EQ(shape.NumberOfPieces(0, 2), 0);

    // Piece 0 runs from knot 0 to knot 1 as t goes from 0 to 1. At one half the Bezier (P0 + 3 P1
    // + 3 P2 + P3) / 8 gives x = (0 + 0 + 12 + 4) / 8 = 2 and y = (0 + 0 + 6 + 0) / 8 = 0.75.
    EXPECT_EQ(shape.InterpPiece3D(0, 0, 0, 0.0f), Point3(0, 0, 0));
    EXPECT_EQ(shape.InterpPiece3D(0, 0, 0, 1.0f), Point3(4, 0, 0));
    // Handles bend the span: (0,0,0), (0,0,0), (4,2,0), (4,0,0) at one half.
    expect_near(shape.InterpPiece3D(0, 0, 0, 0.5f), Point3(2, 0.75f, 0));
    // The closing piece runs from (0,1,1) back to (0,0,1), so halfway is (0,0.5,1).
    expect_near(shape.InterpPiece3D(0, 1, 2, 0.5f), Point3(0, 0.5f, 1));  // straight closing piece
    // t = 2 is clamped to 1, the end of piece 1, which is the last knot.
    EXPECT_EQ(shape.InterpPiece3D(0, 0, 1, 2.0f), Point3(4, 4, 0));      // clamped
    // Piece 2 of the open curve and curve 5 do not exist, and both give the zero point.
    EXPECT_EQ(shape.InterpPiece3D(0, 0, 2, 0.5f), Point3());
    EXPECT_EQ(shape.InterpPiece3D(0, 5, 0, 0.5f), Point3());
}

TEST(DummyObject, HelpersKeepTheirBoxAndClass) {
    DummyObject dummy;
    DummyObject point(POINT_HELPER_CLASS_ID);
    EXPECT_EQ(dummy.SuperClassID(), HELPER_CLASS_ID);
    EXPECT_EQ(dummy.ClassID(), DUMMY_HELPER_CLASS_ID);
    EXPECT_EQ(point.ClassID(), POINT_HELPER_CLASS_ID);
    // The default box is a unit cube centred on the origin. A class given to the constructor
    // replaces the dummy class.
    EXPECT_EQ(dummy.GetBox(), Box3(Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f)));
    point.SetBox(Box3(Point3(-1, -2, -3), Point3(1, 2, 3)));
    EXPECT_EQ(point.GetBox().pmax, Point3(1, 2, 3));
}

TEST(INode, SceneSetStatesDefaultOff) {
    INode node;
    // Both flags start off and are set independently.
    EXPECT_FALSE(node.IsGroupHead());
    EXPECT_FALSE(node.IsTarget());
    node.SetGroupHead(TRUE);
    node.SetIsTarget(TRUE);
    EXPECT_TRUE(node.IsGroupHead());
    EXPECT_TRUE(node.IsTarget());
}

}  // namespace
