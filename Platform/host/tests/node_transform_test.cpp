/*
 * Tests of node transforms in a scene: how a node's world transform follows its parent's animated
 * PRS controller, how setting a world transform works with a controller, animate mode and
 * reattachment, and how visibility comes from its own controller. Each test builds its nodes in
 * the fixture's Scene. TearDown resets the current time to 0 and turns off and clears the call
 * record, since some tests change them. Positions are read by sending the origin through a node's
 * world transform.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "host/key_control.h"
#include "host/prs_control.h"
#include "host/scene.h"
#include "host/testing/calls.h"

using namespace hoststub;
namespace calls = hoststub::testing;

namespace {

void expect_near(const Point3& a, const Point3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4);
    EXPECT_NEAR(a.y, b.y, 1e-4);
    EXPECT_NEAR(a.z, b.z, 1e-4);
}

// A node's world position: the origin times its world transform.
Point3 origin_at(INode* node, TimeValue t) { return Point3() * node->GetNodeTM(t); }

// A PRS controller whose position moves from `from` at time 0 to `to` at `end`.
PRSControl* moving(const Point3& from, const Point3& to, TimeValue end) {
    auto* prs = new PRSControl;
    // A new PRSControl's position controller is used as a LinearPositionControl and keyed at both
    // ends.
    auto* pos = static_cast<LinearPositionControl*>(prs->GetPositionController());
    pos->SetKey(0, from);
    pos->SetKey(end, to);
    return prs;
}

class NodeTransforms : public ::testing::Test {
protected:
    void TearDown() override {
        GetCOREInterface()->SetTime(0);
        calls::record_calls(false);
        calls::clear_calls();
    }
    Scene scene;
};

TEST_F(NodeTransforms, AChildFollowsItsAnimatedParent) {
    INode* parent = scene.create_node(u"parent");
    INode* child = scene.create_node(u"child", parent);
    INode* grandchild = scene.create_node(u"grandchild", child);
    // The parent moves from x = 0 to x = 10 between time 0 and time 4800.
    ASSERT_TRUE(parent->SetTMController(moving(Point3(0, 0, 0), Point3(10, 0, 0), 4800)));
    child->SetNodeTM(0, TransMatrix(Point3(0, 5, 0)));  // a fixed offset from the parent
    // The child sits at (0,5,0), so the grandchild's offset from it is (0,0,1).
    grandchild->SetNodeTM(0, TransMatrix(Point3(0, 5, 1)));

    expect_near(origin_at(child, 0), Point3(0, 5, 0));
    // At 2400, halfway, the parent is at x = 5, which puts the child at (5,5,0).
    expect_near(origin_at(child, 2400), Point3(5, 5, 0));
    expect_near(origin_at(grandchild, 4800), Point3(10, 5, 1));
    expect_near(origin_at(grandchild, 9600), Point3(10, 5, 1));  // held after the last key
    // GetParentTM gives the parent's world transform, here at x = 5.
    expect_near(Point3() * child->GetParentTM(2400), Point3(5, 0, 0));
}

TEST_F(NodeTransforms, ObjectTransformAfterWorldSpaceModifiersIsTheObjectTransform) {
    INode* parent = scene.create_node(u"parent");
    INode* child = scene.create_node(u"child", parent);
    ASSERT_TRUE(parent->SetTMController(moving(Point3(0, 0, 0), Point3(10, 0, 0), 4800)));
    // Mirrored and stretched, so the comparison is not on a pure translation.
    child->SetNodeTM(0, ScaleMatrix(Point3(-1, 2, 1)) * TransMatrix(Point3(0, 5, 0)));
    child->SetObjectOffset(TransMatrix(Point3(0, 0, 3)));
    for (TimeValue t : {0, 2400, 9600})
        EXPECT_EQ(child->GetObjTMAfterWSM(t), child->GetObjectTM(t)) << t;
    // The parent is at x = 5, the child's offset is (0,5,0) and the object offset is (0,0,3),
    // giving (5,5,3).
    expect_near(Point3() * child->GetObjTMAfterWSM(2400), Point3(5, 5, 3));

    // Each is recorded under its own name, so a test sees which one a plug-in asked for.
    calls::record_calls(true);
    child->GetObjTMAfterWSM(10);
    child->GetObjectTM(20);
    // Each call is recorded as its name with the time in parentheses.
    EXPECT_EQ(calls::calls(), (std::vector<std::string>{"GetObjTMAfterWSM(10)", "GetObjectTM(20)"}));
}

TEST_F(NodeTransforms, RotationOfTheParentTurnsTheChild) {
    INode* parent = scene.create_node(u"parent");
    INode* child = scene.create_node(u"child", parent);
    auto* prs = new PRSControl;
    auto* rot = static_cast<LinearRotationControl*>(prs->GetRotationController());
    rot->SetKey(0, Quat());
    // Identity at time 0 and a quarter turn about z at time 100.
    rot->SetKey(100, Quat(AngAxis(Point3(0, 0, 1), 3.14159265f / 2)));
    parent->SetTMController(prs);
    child->SetNodeTM(0, TransMatrix(Point3(1, 0, 0)));
    // (1,0,0) turned +90 degrees about z, which is (0,-1,0) in the host's rotation sense.
    const Point3 turned = Point3(1, 0, 0) * RotateMatrix(Quat(AngAxis(Point3(0, 0, 1), 3.14159265f / 2)));
    expect_near(origin_at(child, 100), turned);
    // The child's local transform stays what it was set to.
    const Matrix3 local = child->GetNodeTM(100) * Inverse(child->GetParentTM(100));
    expect_near(local.GetTrans(), Point3(1, 0, 0));
}

TEST_F(NodeTransforms, SetNodeTMIsTheWorldTransformWithOrWithoutAController) {
    INode* parent = scene.create_node(u"parent");
    INode* child = scene.create_node(u"child", parent);
    parent->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));
    child->SetNodeTM(0, TransMatrix(Point3(5, 5, 5)));
    expect_near(origin_at(child, 0), Point3(5, 5, 5));

    // A controller takes over the node's current local transform, so nothing moves.
    ASSERT_TRUE(child->SetTMController(new PRSControl));
    expect_near(origin_at(child, 0), Point3(5, 5, 5));
    // With animate mode off, the set changes the transform at every time, as the check at 9999
    // shows.
    child->SetNodeTM(0, TransMatrix(Point3(7, 5, 5)));
    expect_near(origin_at(child, 0), Point3(7, 5, 5));
    expect_near(origin_at(child, 9999), Point3(7, 5, 5));

    // While animating, the set makes a key at its time.
    AnimateOn();
    child->SetNodeTM(4800, TransMatrix(Point3(1, 2, 3)));
    AnimateOff();
    expect_near(origin_at(child, 4800), Point3(1, 2, 3));
    // 2400 is halfway between (7,5,5) and the key at (1,2,3). In local terms that is halfway
    // between (6,3,2) and (0,0,0), plus the parent's (1,2,3), giving (4,3.5,4).
    expect_near(origin_at(child, 2400), Point3(4, 3.5f, 4));

    // A matrix that is not a transform controller is refused.
    Control* notATransform = NewDefaultFloatController();
    EXPECT_FALSE(child->SetTMController(notATransform));
    // The refused controller is still the caller's, so the caller deletes it.
    notATransform->DeleteThis();
    // Removing the controller keeps the transform of the current time.
    GetCOREInterface()->SetTime(4800);
    child->SetTMController(nullptr);
    // At time 0 the node is at (1,2,3), its position at 4800.
    expect_near(origin_at(child, 0), Point3(1, 2, 3));
}

TEST_F(NodeTransforms, ReattachingKeepsTheWorldTransformAtTheCurrentTime) {
    INode* a = scene.create_node(u"a");
    INode* b = scene.create_node(u"b");
    a->SetTMController(moving(Point3(0, 0, 0), Point3(0, 0, 10), 100));
    b->SetNodeTM(0, TransMatrix(Point3(3, 0, 0)));
    GetCOREInterface()->SetTime(100);
    // At time 100, a is at z = 10. b keeps its world position (3,0,0), so its local offset becomes
    // (3,0,-10).
    a->AttachChild(b);
    expect_near(origin_at(b, 100), Point3(3, 0, 0));
    expect_near(origin_at(b, 0), Point3(3, 0, -10));  // now it follows a
}

TEST_F(NodeTransforms, VisibilityComesFromTheVisibilityController) {
    INode* n = scene.create_node(u"n");
    // With no visibility controller, the visibility is 1.
    EXPECT_FLOAT_EQ(n->GetVisibility(0), 1);
    auto* vis = new OnOffControl;
    vis->SetKey(100, 0);
    vis->SetKey(200, 1);
    n->SetVisController(vis);
    EXPECT_EQ(n->GetVisController(), vis);
    // Keys are 0 at 100 and 1 at 200. At 150 the value is 0, so the on/off value steps between
    // keys rather than blending.
    EXPECT_FLOAT_EQ(n->GetVisibility(150), 0);
    EXPECT_FLOAT_EQ(n->GetVisibility(250), 1);
    // The visibility controller is reference 1 of the node's two references.
    EXPECT_EQ(n->GetReference(1), vis);
    EXPECT_EQ(n->NumRefs(), 2);
}

}  // namespace
