/*
 * Exercises the host's math types and the scene model. It covers Matrix3's row-vector product
 * order and its inverse, Box3 growth, the hoststub Scene node tree and materials, and the core
 * Interface's scene, selection, folders, time, progress and cancel state. It also covers the
 * notification registry. Interface and notification state is global to the process, so each
 * fixture's TearDown resets what its tests changed.
 */
#include "host/scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host.h"
#include "host/testing/calls.h"
#include "host/testing/progress.h"
#include "host/testing/reset.h"

using ::testing::ElementsAre;

namespace {

// Inverses are computed in float, so all 4 rows by 3 columns are compared within 1e-5 instead of
// with exact equality.
void expect_near(const Matrix3& a, const Matrix3& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a.GetRow(r)[c], b.GetRow(r)[c], 1e-5) << "row " << r << " column " << c;
}

// Starts from a default Matrix3, which these tests treat as the identity, and sets only the
// translation row.
Matrix3 translation(float x, float y, float z) {
    Matrix3 m;
    m.SetTrans(Point3(x, y, z));
    return m;
}

// 90 degrees about Z: x goes to y.
const Matrix3 rotZ90(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3(0, 0, 0));

TEST(Matrix3, RowVectorConventionAppliesTheLeftFactorFirst) {
    // Row vectors multiply on the left, so p * (A * B) equals (p * A) * B. Here (1,0,0) rotates to
    // (0,1,0) and then moves to (10,1,0). Below it first moves to (11,0,0) and then rotates to
    // (0,11,0).
    const Matrix3 m = rotZ90 * translation(10, 0, 0);  // rotate, then move
    EXPECT_EQ(Point3(1, 0, 0) * m, Point3(10, 1, 0));
    const Matrix3 n = translation(10, 0, 0) * rotZ90;  // move, then rotate
    EXPECT_EQ(Point3(1, 0, 0) * n, Point3(0, 11, 0));
}

TEST(Matrix3, InverseUndoesAffineMatrices) {
    const Matrix3 scaled(Point3(2, 0, 0), Point3(0, 0.5f, 0), Point3(0, 0, 4), Point3(0, 0, 0));
    // Covers a rigid transform, a non-uniform scale mixed with rotation and translation, and the
    // identity itself.
    const Matrix3 cases[] = {rotZ90 * translation(3, -4, 5), scaled * rotZ90 * translation(1, 2, 3), Matrix3()};
    for (const Matrix3& m : cases) {
        expect_near(m * Inverse(m), Matrix3());
        expect_near(Inverse(m) * m, Matrix3());
    }
    // Rows 0 and 1 are parallel, so the determinant is zero; Inverse then yields the identity
    // instead of a matrix of infinities.
    const Matrix3 singular(Point3(1, 0, 0), Point3(2, 0, 0), Point3(0, 0, 1), Point3(5, 5, 5));
    EXPECT_TRUE(Inverse(singular).IsIdentity());
}

// A fresh box is empty. Each added point widens pmin and pmax per axis, giving (-1,-2,0)..(1,2,3)
// here, and Init makes it empty again.
TEST(Box3, StartsEmptyAndGrowsAroundPoints) {
    Box3 box;
    EXPECT_TRUE(box.IsEmpty());
    box += Point3(1, -2, 3);
    box += Point3(-1, 2, 0);
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.pmin, Point3(-1, -2, 0));
    EXPECT_EQ(box.pmax, Point3(1, 2, 3));
    box.Init();
    EXPECT_TRUE(box.IsEmpty());
}

TEST(Scene, NodesFormATreeUnderTheRoot) {
    hoststub::Scene scene;
    INode* a = scene.create_node(u"A");
    INode* b = scene.create_node(u"B", a);
    // A second node also named "B", placed directly under the root, so the root has A and C as
    // children.
    INode* c = scene.create_node(u"B");
    EXPECT_TRUE(scene.root()->IsRootNode());
    EXPECT_EQ(scene.root()->NumberOfChildren(), 2);
    EXPECT_EQ(scene.root()->GetChildNode(0), a);
    // Indices outside 0..count-1, at either end, yield null rather than failing.
    EXPECT_EQ(scene.root()->GetChildNode(2), nullptr);
    EXPECT_EQ(scene.root()->GetChildNode(-1), nullptr);
    EXPECT_EQ(b->GetParentNode(), a);
    // Pre-order: the first "B" is the one under A.
    EXPECT_EQ(scene.find_node(u"B"), b);
    EXPECT_EQ(scene.find_node(u"missing"), nullptr);

    c->AttachChild(a);  // moves A and its subtree under C
    // Reattaching removed A from the root, leaving only C there.
    EXPECT_EQ(scene.root()->NumberOfChildren(), 1);
    EXPECT_EQ(a->GetParentNode(), c);
    b->AttachChild(c);  // C is B's ancestor: refused
    // The refused attach left both nodes where they were.
    EXPECT_EQ(c->GetParentNode(), scene.root());
    EXPECT_EQ(b->NumberOfChildren(), 0);
}

TEST(Scene, ParentAndObjectTransformsFollowTheNodes) {
    hoststub::Scene scene;
    INode* parent = scene.create_node(u"P");
    INode* child = scene.create_node(u"C", parent);
    parent->SetNodeTM(0, translation(1, 2, 3));
    child->SetNodeTM(0, rotZ90 * translation(1, 2, 3));
    child->SetObjectOffset(translation(0, 0, 5));

    // A child's parent TM is the parent node's TM.
    EXPECT_EQ(child->GetParentTM(0), translation(1, 2, 3));
    // The root has no parent, so its parent TM is the identity.
    EXPECT_TRUE(scene.root()->GetParentTM(0).IsIdentity());
    // The object offset is applied before the node TM, because the left factor acts first under
    // the row-vector convention.
    expect_near(child->GetObjectTM(0), translation(0, 0, 5) * rotZ90 * translation(1, 2, 3));
    // Local transform as the exporter computes it: node TM times the inverse parent TM.
    expect_near(child->GetNodeTM(0) * Inverse(child->GetParentTM(0)), rotZ90);
}

TEST(Scene, MaterialsKeepSubMaterialSlots) {
    hoststub::Scene scene;
    Mtl* multi = scene.create_material(u"Multi", MULTI_CLASS_ID);
    Mtl* rock = scene.create_material(u"Rock");
    // Setting slot 2 grows the list to three slots, leaving slots 0 and 1 empty.
    multi->SetSubMtl(2, rock);
    EXPECT_EQ(multi->ClassID(), MULTI_CLASS_ID);
    // A material made without a class id is a standard material.
    EXPECT_EQ(rock->ClassID(), STANDARD_MTL_CLASS_ID);
    EXPECT_EQ(multi->NumSubMtls(), 3);
    EXPECT_EQ(multi->GetSubMtl(0), nullptr);
    EXPECT_EQ(multi->GetSubMtl(2), rock);
    EXPECT_EQ(multi->GetSubMtl(3), nullptr);
    EXPECT_EQ(scene.find_material(u"Rock"), rock);
    // The scene lists materials in creation order.
    EXPECT_THAT(scene.materials(), ElementsAre(multi, rock));
}

// Interface state is process-wide; resetting it after each test keeps scenes, selections, folders
// and call records from leaking into the next test.
class CoreInterface : public ::testing::Test {
protected:
    void TearDown() override { hoststub::testing::reset_host(); }
};

TEST_F(CoreInterface, ShowsTheCurrentSceneAndReplacingItClearsTheSelection) {
    auto next = std::make_unique<hoststub::Scene>();
    INode* box = next->create_node(u"Box");
    next->set_file_path(u"C:\\scenes\\tank.json");
    // The interface takes ownership of the scene, so later reads go through ip rather than through
    // next.
    hoststub::set_scene(std::move(next));
    Interface* ip = GetCOREInterface();
    EXPECT_EQ(ip->GetRootNode()->GetChildNode(0), box);
    EXPECT_EQ(ip->GetCurFilePath(), u"C:\\scenes\\tank.json");

    hoststub::set_selection({box});
    EXPECT_EQ(ip->GetSelNodeCount(), 1);
    EXPECT_EQ(ip->GetSelNode(0), box);
    EXPECT_EQ(ip->GetSelNode(1), nullptr);

    // Installing a new scene drops the old selection, whose nodes belonged to the old scene.
    hoststub::set_scene(std::make_unique<hoststub::Scene>());
    EXPECT_EQ(ip->GetSelNodeCount(), 0);
    EXPECT_EQ(ip->GetRootNode()->NumberOfChildren(), 0);
}

TEST_F(CoreInterface, FoldersTimeAndVersion) {
    Interface* ip = GetCOREInterface();
    // A folder that was never set reads as an empty string.
    EXPECT_EQ(MSTR(ip->GetDir(APP_PLUGCFG_DIR)), u"");
    hoststub::set_dir(APP_PLUGCFG_DIR, u"C:\\cfg");
    EXPECT_EQ(MSTR(ip->GetDir(APP_PLUGCFG_DIR)), u"C:\\cfg");
    EXPECT_EQ(MSTR(ip->GetDir(APP_HELP_DIR)), u"");

    ip->SetTime(320);
    EXPECT_EQ(ip->GetTime(), 320);
    // At 160 ticks per frame, time 320 is frame 2.
    EXPECT_EQ(GetTicksPerFrame(), 160);

    hoststub::set_host_version(u"3.1.4.1234");
    EXPECT_EQ(MSTR(hoststub::host_version()), u"3.1.4.1234");
}

DWORD progressRuns = 0;
// Adds the value behind arg to a counter, showing both that ProgressStart called its function and
// that it passed arg through.
DWORD run_progress(LPVOID arg) {
    progressRuns += *static_cast<DWORD*>(arg);
    return 0;
}

TEST_F(CoreInterface, ProgressIsRecordedAndItsFunctionRuns) {
    hoststub::testing::record_calls(true);
    Interface* ip = GetCOREInterface();
    progressRuns = 0;
    DWORD step = 5;
    ip->ProgressStart(u"Exporting scene...", TRUE, run_progress, &step);
    ip->ProgressUpdate(40, TRUE, nullptr);
    ip->ProgressEnd();
    ip->ProgressStart(u"Writing file...", FALSE, nullptr, nullptr);
    // The count is 5 and not 10 because the second ProgressStart passes no function.
    EXPECT_EQ(progressRuns, 5u);
    // Calls are recorded as text, with flags as 0 or 1 and a null argument left blank.
    EXPECT_THAT(hoststub::testing::calls(), ElementsAre("ProgressStart(Exporting scene...,1)", "ProgressUpdate(40,1,)",
                                                        "ProgressEnd", "ProgressStart(Writing file...,0)"));
}

TEST_F(CoreInterface, ScriptedCancelTurnsOnAfterThePolls) {
    Interface* ip = GetCOREInterface();
    // The first two polls read false, and every later poll reads true until SetCancel sets the
    // flag explicitly.
    hoststub::testing::cancel_after(2);
    EXPECT_FALSE(ip->GetCancel());
    EXPECT_FALSE(ip->GetCancel());
    EXPECT_TRUE(ip->GetCancel());
    EXPECT_TRUE(ip->GetCancel());
    ip->SetCancel(FALSE);
    EXPECT_FALSE(ip->GetCancel());
    ip->SetCancel(TRUE);
    EXPECT_TRUE(ip->GetCancel());
}

// Each call appends "param:code", so the order and count of deliveries can be compared.
std::vector<std::string> heard;
void listener(void* param, NotifyInfo* info) {
    heard.push_back(std::string(static_cast<const char*>(param)) + ":" + std::to_string(info->intcode));
}
// Unregisters itself while a broadcast is running, so only its first delivery is heard.
void self_removing(void* param, NotifyInfo* info) {
    listener(param, info);
    UnRegisterNotification(self_removing, param, info->intcode);
}

// Writable arrays give the stable char* parameters the registry stores and compares.
char listenerA[] = "a", listenerB[] = "b";

class Notifications : public ::testing::Test {
protected:
    // Unregisters every combination the tests may use, so the registry is empty for the next test;
    // pairs that were never registered are simply not found.
    void TearDown() override {
        for (char* param : {listenerA, listenerB})
            for (int code : {NOTIFY_SELECTIONSET_CHANGED, 99}) {
                UnRegisterNotification(listener, param, code);
                UnRegisterNotification(self_removing, param, code);
            }
        heard.clear();
    }
};

TEST_F(Notifications, BroadcastReachesRegistrationsOfTheCodeInOrder) {
    char* a = listenerA;
    char* b = listenerB;
    EXPECT_EQ(RegisterNotification(listener, a, NOTIFY_SELECTIONSET_CHANGED), 1);
    // Registering the same function, parameter and code twice is refused with 0.
    EXPECT_EQ(RegisterNotification(listener, a, NOTIFY_SELECTIONSET_CHANGED), 0);
    EXPECT_EQ(RegisterNotification(self_removing, b, NOTIFY_SELECTIONSET_CHANGED), 1);
    EXPECT_EQ(RegisterNotification(listener, b, 99), 1);

    hoststub::set_selection({});
    BroadcastNotification(NOTIFY_SELECTIONSET_CHANGED);
    // The first two entries come from set_selection, which itself broadcasts a selection change.
    // b's handler removes itself there, so the explicit broadcast reaches only a.
    EXPECT_THAT(heard, ElementsAre("a:18", "b:18", "a:18"));

    EXPECT_EQ(UnRegisterNotification(listener, a, NOTIFY_SELECTIONSET_CHANGED), 1);
    EXPECT_EQ(UnRegisterNotification(listener, a, NOTIFY_SELECTIONSET_CHANGED), 0);
    heard.clear();
    BroadcastNotification(99);
    BroadcastNotification(NOTIFY_SELECTIONSET_CHANGED);
    // a was unregistered and b's selection handler removed itself, leaving only b's handler for
    // code 99.
    EXPECT_THAT(heard, ElementsAre("b:99"));
}

}  // namespace
