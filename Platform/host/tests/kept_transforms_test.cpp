// A node keeps its transforms until the scene changes: each controller that world transforms pass through is
// evaluated once a time however many nodes lie under it, every change that moves a node shows at once, and a kept
// world transform is the very value a fresh one is, to the last bit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host.h"
#include "host/key_control.h"
#include "host/prs_control.h"
#include "host/scene.h"

using namespace hoststub;

namespace {

// A transform controller as a plug-in makes one: its matrix, then a rise of t / 100 along z; each evaluation
// counted. A set tells the dependents, as the host asks of every controller, unless `tells` is off.
class CountedTransform : public Control {
public:
    Class_ID ClassID() override { return Class_ID(0x7e57, 0x63); }
    SClass_ID SuperClassID() override { return CTRL_MATRIX3_CLASS_ID; }
    void GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method) override {
        ++evaluations;
        auto& m = *static_cast<Matrix3*>(value);
        const Matrix3 at = value_ * TransMatrix(Point3(0, 0, float(t) / 100));
        m = method == CTRL_ABSOLUTE ? at : at * m;
        valid.SetInstant(t);
    }
    void SetValue(TimeValue, void* value, int, GetSetMethod) override {
        value_ = *static_cast<Matrix3*>(value);
        if (tells)
            NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }

    int evaluations = 0;
    bool tells = true;

private:
    Matrix3 value_;
};

// A transform controller that reads the host's current time rather than the time asked: it rises by that / 100.
class HostTimeTransform : public Control {
public:
    Class_ID ClassID() override { return Class_ID(0x7e57, 0x64); }
    SClass_ID SuperClassID() override { return CTRL_MATRIX3_CLASS_ID; }
    void GetValue(TimeValue, void* value, Interval&, GetSetMethod method) override {
        auto& m = *static_cast<Matrix3*>(value);
        const Matrix3 at = TransMatrix(Point3(0, 0, float(GetCOREInterface()->GetTime()) / 100));
        m = method == CTRL_ABSOLUTE ? at : at * m;
    }
    void SetValue(TimeValue, void*, int, GetSetMethod) override {}
};

// A transform controller that moves its node to where another node is, as a constraint does: it asks for that
// node's world transform while its own node's is computed.
class FollowTransform : public Control {
public:
    explicit FollowTransform(INode* target) : target_(target) {}
    Class_ID ClassID() override { return Class_ID(0x7e57, 0x65); }
    SClass_ID SuperClassID() override { return CTRL_MATRIX3_CLASS_ID; }
    void GetValue(TimeValue t, void* value, Interval&, GetSetMethod method) override {
        auto& m = *static_cast<Matrix3*>(value);
        const Matrix3 at = TransMatrix(target_->GetNodeTM(t).GetTrans());
        m = method == CTRL_ABSOLUTE ? at : at * m;
    }
    void SetValue(TimeValue, void*, int, GetSetMethod) override {}

private:
    INode* target_;
};

Point3 origin(INode* node, TimeValue t) { return Point3() * node->GetNodeTM(t); }

// A new counted controller on `node` holding `m` (a new controller first takes what the node shows).
CountedTransform* moveBy(INode* node, Matrix3 m) {
    auto* c = new CountedTransform;
    node->SetTMController(c);
    c->SetValue(0, &m, 1, CTRL_ABSOLUTE);
    return c;
}

// Asks every node under `top` (itself included) for its transforms as an export does: its world transform, its
// parent's and its object's, deepest nodes first so that no ancestor is kept before.
void askAll(INode* top, TimeValue t) {
    for (int i = top->NumberOfChildren() - 1; i >= 0; --i)
        askAll(top->GetChildNode(i), t);
    top->GetNodeTM(t);
    top->GetParentTM(t);
    top->GetObjectTM(t);
}

TEST(KeptTransforms, EachControllerIsEvaluatedOnceATimeHoweverManyNodesLieUnderIt) {
    Scene scene;
    constexpr int depth = 40, leaves = 25;
    std::vector<CountedTransform*> controllers;
    auto moved = [&](const char16_t* name, INode* parent) {
        INode* node = scene.create_node(name, parent);
        controllers.push_back(moveBy(node, TransMatrix(Point3(1, 0, 0))));
        return node;
    };
    INode* top = moved(u"level", nullptr);
    INode* deepest = top;
    for (int i = 1; i < depth; ++i)
        deepest = moved(u"level", deepest);
    std::vector<INode*> leafNodes;
    for (int i = 0; i < leaves; ++i)
        leafNodes.push_back(moved(u"leaf", deepest));
    auto evaluations = [&] {
        std::vector<int> counts;
        for (const CountedTransform* c : controllers)
            counts.push_back(c->evaluations);
        return counts;
    };
    for (CountedTransform* c : controllers)
        c->evaluations = 0;

    askAll(top, 100);
    EXPECT_EQ(evaluations(), std::vector<int>(controllers.size(), 1));
    askAll(top, 100);
    EXPECT_EQ(evaluations(), std::vector<int>(controllers.size(), 1));
    // An export asks at its time and at time 0: both are kept together.
    for (int round = 0; round < 3; ++round) {
        askAll(top, 0);
        askAll(top, 100);
    }
    EXPECT_EQ(evaluations(), std::vector<int>(controllers.size(), 2));
    // Each level adds one along x and rises with time.
    for (INode* leaf : leafNodes) {
        EXPECT_EQ(origin(leaf, 100), Point3(depth + 1, 0, depth + 1));
        EXPECT_EQ(origin(leaf, 0), Point3(depth + 1, 0, 0));
    }
}

// A parent moved by a keyed position over a fixed middle node and a fixed leaf, and a fixed node elsewhere. Every
// node's transforms are kept at time 50 before the change.
struct Family {
    Scene scene;
    INode* top = scene.create_node(u"top");
    INode* middle = scene.create_node(u"middle", top);
    INode* leaf = scene.create_node(u"leaf", middle);
    INode* other = scene.create_node(u"other");
    PRSControl* topMotion = new PRSControl;
    LinearPositionControl* topPosition = static_cast<LinearPositionControl*>(topMotion->GetPositionController());

    Family() {
        topPosition->SetKey(0, Point3(0, 0, 0));
        topPosition->SetKey(100, Point3(10, 0, 0));
        top->SetTMController(topMotion);
        middle->SetNodeTM(0, TransMatrix(Point3(0, 5, 0)));
        leaf->SetNodeTM(0, TransMatrix(Point3(0, 5, 1)));
        other->SetNodeTM(0, TransMatrix(Point3(100, 0, 0)));
    }
};

TEST(KeptTransforms, EveryChangeThatMovesANodeShowsAtOnce) {
    const struct {
        const char* change;
        std::function<void(Family&)> make;
        Point3 leaf;  // where the leaf is at time 50 afterwards
    } cases[] = {
        {"nothing", [](Family&) {}, {5, 5, 1}},
        {"a key of the top's position", [](Family& f) { f.topPosition->SetKey(100, Point3(20, 0, 0)); }, {10, 5, 1}},
        {"a key of it deleted", [](Family& f) { f.topPosition->DeleteKeyAtTime(100); }, {0, 5, 1}},
        {"the top's position part replaced",
         [](Family& f) { f.topMotion->AssignController(new LinearPositionControl(Point3(3, 0, 0)), 0); },
         {3, 5, 1}},
        {"the top's position part deleted", [](Family& f) { f.topMotion->AssignController(nullptr, 0); }, {0, 5, 1}},
        // Without a message to the dependents: the one who changes a reference or deletes a target tells no one.
        {"the top's position part swapped unannounced",
         [](Family& f) { f.topMotion->ReplaceReference(0, new LinearPositionControl(Point3(3, 0, 0))); },
         {3, 5, 1}},
        {"the top's position controller deleted outright", [](Family& f) { f.topPosition->DeleteThis(); }, {0, 5, 1}},
        {"the top's controller replaced", [](Family& f) { f.top->SetTMController(new PRSControl); }, {0, 5, 1}},
        // It keeps the transform of the current time, 0.
        {"the top's controller removed", [](Family& f) { f.top->SetTMController(nullptr); }, {0, 5, 1}},
        {"the middle's fixed transform set",
         [](Family& f) { f.middle->SetNodeTM(50, TransMatrix(Point3(5, 7, 0))); },
         {5, 7, 1}},
        {"the leaf's own transform set", [](Family& f) { f.leaf->SetNodeTM(50, TransMatrix(Point3(1, 1, 1))); },
         {1, 1, 1}},
        // A moved node keeps its world transform at the current time, 0, and from then on follows its new parent.
        {"the middle moved under the other node", [](Family& f) { f.other->AttachChild(f.middle); }, {0, 5, 1}},
        {"the leaf moved under the other node", [](Family& f) { f.other->AttachChild(f.leaf); }, {0, 5, 1}},
        {"a plug-in controller set through its node without a message",
         [](Family& f) {
             CountedTransform* counted = moveBy(f.top, Matrix3());
             counted->tells = false;
             askAll(f.top, 50);
             f.top->SetNodeTM(50, TransMatrix(Point3(-2, 0, 0.5f)));
         },
         {-2, 5, 2}},
        {"a plug-in controller that tells of its change",
         [](Family& f) {
             CountedTransform* counted = moveBy(f.top, Matrix3());
             askAll(f.top, 50);
             Matrix3 moved = TransMatrix(Point3(-2, 0, 0));
             counted->SetValue(0, &moved, 1, CTRL_ABSOLUTE);
         },
         {-2, 5, 1.5f}},
        {"the host's time, for a controller that reads it",
         [](Family& f) {
             f.top->SetTMController(new HostTimeTransform);
             askAll(f.top, 50);
             GetCOREInterface()->SetTime(300);
         },
         {0, 5, 4}},
        // The set makes a key at 100; the first key also keeps, at time 0, the value held until then.
        {"a set while animating",
         [](Family& f) {
             f.middle->SetTMController(new PRSControl);
             askAll(f.top, 50);
             AnimateOn();
             f.middle->SetNodeTM(100, TransMatrix(Point3(10, 25, 0)));
             AnimateOff();
         },
         {5, 15, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        Family family;
        askAll(family.top, 50);
        askAll(family.other, 50);
        c.make(family);
        EXPECT_EQ(origin(family.leaf, 50), c.leaf);
        EXPECT_EQ(origin(family.other, 50), Point3(100, 0, 0));
        GetCOREInterface()->SetTime(0);
    }
}

// A scene file restores a node's controller by reference, with no message, and adds children under the node it read
// last: a child asked for right after takes its parent's new transform.
TEST(KeptTransforms, AChildAddedUnderANodeGivenAnotherControllerFollowsTheNewOne) {
    Family family;
    auto rising = [](float z) {
        auto* motion = new PRSControl;
        Point3 up(0, 0, z);
        motion->GetPositionController()->SetValue(0, &up, 1, CTRL_ABSOLUTE);
        return motion;
    };
    PRSControl* first = rising(2);
    PRSControl* second = rising(3);
    family.leaf->ReplaceReference(0, first);
    EXPECT_EQ(origin(family.leaf, 50), Point3(5, 5, 2));
    family.leaf->ReplaceReference(0, second);
    INode* child = family.scene.create_node(u"child", family.leaf);
    EXPECT_EQ(origin(child, 50), Point3(5, 5, 3));
}

TEST(KeptTransforms, AControllerThatAsksForAnotherNodesTransformLeavesItsOwnNodesWhole) {
    Scene scene;
    INode* target = nullptr;
    for (int i = 0; i < 3; ++i) {
        target = scene.create_node(u"chain", target);
        moveBy(target, TransMatrix(Point3(1, 0, 0)));
    }
    INode* holder = scene.create_node(u"holder");
    holder->SetNodeTM(0, TransMatrix(Point3(0, 10, 0)));
    INode* follower = scene.create_node(u"follower", holder);
    follower->SetTMController(new FollowTransform(target));
    INode* leaf = scene.create_node(u"leaf", follower);
    leaf->SetNodeTM(0, TransMatrix(Point3(3, 10, 1)));  // at time 0 the follower is at (3, 10, 0)
    // Nothing of the chain is kept before the follower asks.
    EXPECT_EQ(origin(holder, 100), Point3(0, 10, 0));
    EXPECT_EQ(origin(follower, 100), Point3(3, 10, 3));
    EXPECT_EQ(origin(leaf, 100), Point3(3, 10, 4));
}

// The world transform is the node's own relative transform times each ancestor's in turn, from the node up: the
// rounding every export made so far has, whichever nodes were asked before, in the order an export walks them (each
// branch before the next) and at two times.
TEST(KeptTransforms, AWorldTransformRoundsAsTheProductUpFromItsNode) {
    Scene scene;
    struct Made {
        INode* node;
        Matrix3 matrix;  // the controller's, before its rise with time
        int parent;      // index; -1 under the root
    };
    std::vector<Made> made;
    const auto add = [&](int parent, const Matrix3& m) {
        INode* node = scene.create_node(u"n", parent < 0 ? nullptr : made[std::size_t(parent)].node);
        moveBy(node, m);
        made.push_back({node, m, parent});
        return int(made.size()) - 1;
    };
    int trunk = -1;
    for (int i = 0; i < 12; ++i) {
        trunk = add(trunk, ScaleMatrix(Point3(1.01f, 0.98f, 1.03f)) *
                               RotateMatrix(Quat(AngAxis(Normalize(Point3(0.2f, 1, 0.5f)), 0.3f * float(i + 1)))) *
                               TransMatrix(Point3(1.7f, 0, 0.2f)));
        for (int side = 0; side < 2; ++side)
            add(trunk, RotateMatrix(Quat(AngAxis(Normalize(Point3(1, float(side), 2)), 0.4f * float(i + 1)))) *
                           TransMatrix(Point3(0.3f, 0.7f * float(side), 1.1f)));
    }
    // Each trunk node, its two side nodes, then the next trunk node; each at two times, so that the last path is
    // another time's.
    for (const Made& m : made)
        for (TimeValue t : {0, 70})
            m.node->GetNodeTM(t);
    for (TimeValue t : {0, 70}) {
        const auto relative = [t](const Made& m) {
            return (m.matrix * TransMatrix(Point3(0, 0, float(t) / 100))) * Matrix3();
        };
        int roundedOtherwiseFromTheParent = 0;
        for (const Made& m : made) {
            Matrix3 expected = Matrix3() * relative(m);
            for (int up = m.parent; up >= 0; up = made[std::size_t(up)].parent)
                expected = expected * relative(made[std::size_t(up)]);
            EXPECT_EQ(m.node->GetNodeTM(t), expected) << "at " << t;
            if (m.parent >= 0 && !(relative(m) * made[std::size_t(m.parent)].node->GetNodeTM(t) == expected))
                ++roundedOtherwiseFromTheParent;
        }
        EXPECT_GT(roundedOtherwiseFromTheParent, 0) << "at " << t << ": the scene must tell the two products apart";
    }
}

}  // namespace
