/*
 * Tests how model::Node keeps its parent and doubly linked sibling links through insert, remove,
 * reset_links, clone and assignment. It also tests the walks over those links: visitNodes,
 * visitParents, getParentChain and findCommonParent. The NodeTree fixture builds P with children A
 * and B, and root or detached nodes are passed to guard.keep. Later tests create nodes by class
 * name through model::ClassRegistry. They check each class's merge policy, flags, mergeTransform
 * and applyMatrix, and accumulateMatrix up a chain. The matrix helpers isIdentity and isEqual are
 * checked against tolerances, NaN and infinity.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/lod_node.h"
#include "nodes/transform_node.h"
#include "test_nodes.h"

namespace {

using model::Node;
using model::Ref;

// Returns the names of the direct children, in the order children() yields them.
std::vector<std::string> childNames(const Node& parent) {
    std::vector<std::string> names;
    for (const auto& child : parent.children())
        names.push_back(child->getName());
    return names;
}

Ref<Node> named(const char* name) {
    auto node = test::make<Node>();
    node->setName(name);
    return node;
}

// A parent P with children A and B; every test starts from it.
class NodeTree : public ::testing::Test {
protected:
    // A nullptr second argument to insert appends. The return value of insert is kept as a and b.
    void SetUp() override {
        p = guard.keep(named("P"));
        a = p->insert(named("A"), nullptr);
        b = p->insert(named("B"), nullptr);
    }

    // The list read forwards and backwards must agree with the parent links.
    static void expectConsistent(const Node& parent) {
        // The first loop walks first-to-last through next links and checks that each child's
        // parent is this node. The second walks last-to-first through previous links, prepending
        // each node, so the two vectors match only when both directions hold the same nodes in the
        // same order.
        std::vector<const Node*> forward, backward;
        for (const Node* n = parent.getFirstChild(); n; n = n->getNextSibling()) {
            EXPECT_EQ(n->getParent(), &parent);
            forward.push_back(n);
        }
        for (const Node* n = parent.getLastChild(); n; n = n->getPreviousSibling())
            backward.insert(backward.begin(), n);
        EXPECT_EQ(forward, backward);
    }

    test::TreeGuard guard;
    Ref<Node> p, a, b;
};

TEST_F(NodeTree, InsertAppendsOrPutsInFrontOfTheGivenChild) {
    auto c = named("C");
    p->insert(c, nullptr);
    EXPECT_EQ(childNames(*p), (std::vector<std::string>{"A", "B", "C"}));
    expectConsistent(*p);

    // The second argument is the sibling to go in front of. c is already a child, so it is moved
    // rather than added twice.
    p->insert(c, a);
    EXPECT_EQ(childNames(*p), (std::vector<std::string>{"C", "A", "B"}));
    expectConsistent(*p);
    // c is now the first child, so its previous link must be cleared.
    EXPECT_EQ(c->getPreviousSibling(), nullptr);

    // Re-inserting a child of the same parent moves it.
    EXPECT_EQ(p->insert(a, nullptr), a);
    EXPECT_EQ(childNames(*p), (std::vector<std::string>{"C", "B", "A"}));
    expectConsistent(*p);
}

TEST_F(NodeTree, InsertingAChildOfAnotherNodeMovesItWithItsChildren) {
    auto q = guard.keep(named("Q"));
    // A1 hangs under A before A moves to Q.
    auto grandChild = a->insert(named("A1"), nullptr);
    q->insert(a, nullptr);
    EXPECT_EQ(childNames(*p), (std::vector<std::string>{"B"}));
    EXPECT_EQ(childNames(*q), (std::vector<std::string>{"A"}));
    EXPECT_EQ(a->getParent(), q.get());
    // A's own child link is untouched, so the subtree moves as a whole.
    EXPECT_EQ(grandChild->getParent(), a.get());
    expectConsistent(*p);
    expectConsistent(*q);
}

TEST_F(NodeTree, RemoveMendsTheListAndKeepsTheChildsChildren) {
    a->insert(named("A1"), nullptr);
    // Removing A clears its parent and sibling links and mends B's previous link. A keeps A1.
    p->remove(a);
    EXPECT_EQ(childNames(*p), (std::vector<std::string>{"B"}));
    EXPECT_EQ(b->getPreviousSibling(), nullptr);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(a->getNextSibling(), nullptr);
    EXPECT_EQ(childNames(*a), (std::vector<std::string>{"A1"}));
    // a is now a detached root, so it goes to the guard like the other roots.
    guard.keep(a);

    // Removing the last remaining child empties both ends of P's list.
    p->remove(b);
    EXPECT_EQ(p->getFirstChild(), nullptr);
    EXPECT_EQ(p->getLastChild(), nullptr);
}

TEST_F(NodeTree, ResetLinksTouchesOnlyTheNodeItself) {
    // reset_links clears only A's own links. P's first-child link and B's previous link still name
    // A afterwards.
    a->reset_links();
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(a->getNextSibling(), nullptr);
    // The neighbours still point at it.
    EXPECT_EQ(p->getFirstChild(), a.get());
    EXPECT_EQ(b->getPreviousSibling(), a.get());
}

TEST_F(NodeTree, LinkedTreeKeepsItselfAliveUntilUnlinked) {
    // The raw pointer lets the test read the node after the test's own Ref is dropped.
    Node* raw = a.get();
    const auto before = model::ClassRegistry::instance().liveObjects().size();
    // After the Ref is cleared, the registry's live-object count is unchanged and the node is
    // still readable through raw.
    a = nullptr;
    // Held by the parent's and sibling's links.
    EXPECT_EQ(raw->getParent(), p.get());
    EXPECT_EQ(model::ClassRegistry::instance().liveObjects().size(), before);
}

TEST_F(NodeTree, CopyOfALinkedNodeIsUnlinkedAndLeavesTheSourceInPlace) {
    auto c = p->insert(named("C"), nullptr);
    // clone returns a Ref<INode>, and the dynamic_cast confirms the copy is a Node.
    Ref<model::INode> copy = b->clone();
    auto* copied = dynamic_cast<Node*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(copied->getName(), "B");
    // The copy has no links even though B has a parent and siblings A and C.
    EXPECT_EQ(copied->getParent(), nullptr);
    EXPECT_EQ(copied->getNextSibling(), nullptr);
    EXPECT_EQ(copied->getPreviousSibling(), nullptr);

    // Moving the copy elsewhere must not disturb the source's list.
    auto q = guard.keep(named("Q"));
    // Placing the copy under Q must not touch P's list, which stays A, B, C.
    q->insert(Ref<Node>(copied), nullptr);
    EXPECT_EQ(childNames(*p), (std::vector<std::string>{"A", "B", "C"}));
    expectConsistent(*p);

    // Assignment copies content; each node keeps its own place.
    *static_cast<Node*>(c.get()) = *copied;
    EXPECT_STREQ(c->getName(), "B");
    EXPECT_EQ(c->getParent(), p.get());
    EXPECT_EQ(copied->getParent(), q.get());
    expectConsistent(*p);
}

TEST_F(NodeTree, VisitNodesIsPreOrderAndSkipsRefusedSubtrees) {
    a->insert(named("A1"), nullptr);
    a->insert(named("A2"), nullptr);
    b->insert(named("B1"), nullptr);
    std::string order;
    // The visitor returns false for A, so A1 and A2 are skipped while the walk goes on to B and
    // B1. Each parent is reported before its children.
    model::visitNodes(static_cast<const Node*>(p.get()), [&](const Node* node) {
        order += node->getName();
        order += ' ';
        return std::string(node->getName()) != "A";
    });
    EXPECT_EQ(order, "P A B B1 ");

    std::string all;
    // The Ref overload visits the whole tree in pre-order: P, A, A1, A2, B, B1.
    model::visitNodes(p, [&](const Ref<Node>& node) {
        all += node->getName();
        return true;
    });
    EXPECT_EQ(all, "PAA1A2BB1");
}

TEST_F(NodeTree, VisitThatUnlinksTheChildEndsTheWalkOverItsParent) {
    p->insert(named("C"), nullptr);
    std::string order;
    // A is unlinked during its own visit. Only PA is recorded, so neither A's children nor B nor C
    // are visited afterwards.
    model::visitNodes(p, [&](const Ref<Node>& node) {
        order += node->getName();
        if (node == a)
            p->remove(a);
        return true;
    });
    EXPECT_EQ(order, "PA");
    guard.keep(a);
}

TEST_F(NodeTree, ParentsChainsAndCommonParents) {
    auto a1 = a->insert(named("A1"), nullptr);
    auto a11 = a1->insert(named("A11"), nullptr);
    auto other = guard.keep(named("X"));

    std::string up;
    // The walk starts at the node itself and moves up, stopping after the node whose visit returns
    // false. That gives A11, A1, A, and P is never reached.
    model::visitParents(a11.get(), [&](const Node* node) {
        up += node->getName();
        return std::string(node->getName()) != "A";
    });
    EXPECT_EQ(up, "A11A1A");
    // A null start is accepted.
    model::visitParents(nullptr, [](const Node*) { return true; });

    // The chain runs from the node up to the root, both included: A11, A1, A, P.
    const auto chain = model::getParentChain(a11.get());
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain[0], a11.get());
    EXPECT_EQ(chain[3], p.get());
    EXPECT_TRUE(model::getParentChain(nullptr).empty());

    // A node is its own common parent with itself and with any of its descendants. X is a separate
    // root, so it shares no parent with A11 and the result is nullptr.
    EXPECT_EQ(model::findCommonParent(a.get(), a.get()), a.get());
    EXPECT_EQ(model::findCommonParent(a.get(), a11.get()), a.get());
    EXPECT_EQ(model::findCommonParent(a11.get(), b.get()), p.get());
    EXPECT_EQ(model::findCommonParent(a11.get(), other.get()), nullptr);
}

TEST(MatrixComparisons, IdentityAndVectorTolerances) {
    osg::Matrixd m;
    // The matrix starts as identity. An off-identity element of 5e-6 passes the 1e-5 tolerance,
    // and 1e-4 fails it.
    m(2, 3) = 0.000005;
    EXPECT_TRUE(model::isIdentity(m, 1e-5));
    m(2, 3) = 0.0001;
    EXPECT_FALSE(model::isIdentity(m, 1e-5));
    osg::Matrixf f;
    // The float version works the same way: a deviation of 1e-7 passes 1e-6, and 0.01 at (3,0)
    // fails.
    f(0, 0) = 1.0000001f;
    EXPECT_TRUE(model::isIdentity(f, 1e-6f));
    f(3, 0) = 0.01f;
    EXPECT_FALSE(model::isIdentity(f, 1e-6f));

    // The transform pass drops what passes as identity, so a NaN or an infinity must never pass.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each case puts a single NaN or infinity, on or off the diagonal, into an otherwise identity
    // matrix, in both double and float.
    for (const auto& [row, column, value] : {std::tuple{0, 0, nan}, {1, 2, nan}, {3, 3, nan}, {3, 0, inf}, {2, 2, -inf}}) {
        osg::Matrixd d;
        d(row, column) = value;
        EXPECT_FALSE(model::isIdentity(d, 1e-5)) << row << "," << column << " = " << value;
        osg::Matrixf s;
        s(row, column) = float(value);
        EXPECT_FALSE(model::isIdentity(s, 1e-6f)) << row << "," << column << " = " << value;
    }

    // isEqual applies the tolerance per component: 5e-6 in x passes 1e-5, and 1e-3 in z does not.
    EXPECT_TRUE(model::isEqual(osg::Vec3f(1, 2, 3), osg::Vec3f(1.000005f, 2, 3), 1e-5f));
    EXPECT_FALSE(model::isEqual(osg::Vec3f(1, 2, 3), osg::Vec3f(1, 2, 3.001f), 1e-5f));
}

// Returns true when all sixteen elements differ by at most 1e-9.
bool near(const osg::Matrixd& a, const osg::Matrixd& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(a(r, c) - b(r, c)) > 1e-9)
                return false;
    return true;
}

TEST(MergeTransform, TransformPushesDownOrKeepsTheCombinedMatrix) {
    const osg::Matrixd down = osg::Matrixd::translate(0, 2, 0);
    auto pushed = test::make<model::TransformNode>();
    pushed->matrix = osg::Matrixd::translate(1, 0, 0);
    osg::Matrixd out;
    // With true, the node's translate(1,0,0) combined with down goes into out, translate(1,2,0),
    // and the node is left with identity.
    pushed->mergeTransform(out, down, true);
    EXPECT_TRUE(pushed->matrix.isIdentity());
    EXPECT_TRUE(near(out, osg::Matrixd::translate(1, 2, 0)));

    auto kept = test::make<model::TransformNode>();
    kept->matrix = osg::Matrixd::translate(1, 0, 0);
    // With false, the combined matrix stays on the node and out becomes identity. The returned
    // reference is out itself.
    EXPECT_EQ(&kept->mergeTransform(out, down, false), &out);
    EXPECT_TRUE(near(kept->matrix, osg::Matrixd::translate(1, 2, 0)));
    EXPECT_TRUE(out.isIdentity());
}

TEST(MergeTransform, OrderIsOwnMatrixFirst) {
    auto node = test::make<model::TransformNode>();
    node->matrix = osg::Matrixd::scale(2, 2, 2);
    osg::Matrixd out;
    // The stored matrix becomes own * passed. With osg's v * M convention, the scale acts before
    // the translation.
    node->mergeTransform(out, osg::Matrixd::translate(1, 0, 0), false);
    // Scale first, then translate: the origin goes to (1, 0, 0), (1, 0, 0) to (3, 0, 0).
    EXPECT_EQ(osg::Vec3d(1, 0, 0) * node->matrix, osg::Vec3d(3, 0, 0));
}

TEST(MergeTransform, EachClassHandlesAPushedMatrixItsWay) {
    const osg::Matrixd m = osg::Matrixd::translate(0, 2, 0);
    const osg::Matrixd own = osg::Matrixd::translate(1, 0, 0);
    struct Case {
        const char* name;
        bool pushDown;
        bool absorbs;  // own := own * m, out := identity
    };
    // Absorbing classes end with their own matrix equal to translate(1,2,0) and out equal to
    // identity, whatever pushDown is. The others hand m back in out unchanged.
    const Case cases[] = {
        {"model::Bone", true, true},
        {"model::ArgAnimationNode", true, true},
        {"model::ArgAnimatedBone", false, true},
        {"model::Node", true, false},
        {"model::LodNode", false, false},
        {"model::TmpNumberRoot", true, false},
        {"model::ArgVisibilityNode", true, false},
    };
    for (const Case& c : cases) {
        // Only classes derived from TransformNode get a cast result here, so only they receive
        // own.
        Ref<model::IObject> object = model::ClassRegistry::instance().create(c.name);
        auto* node = dynamic_cast<Node*>(object.get());
        auto* transform = dynamic_cast<model::TransformNode*>(node);
        if (transform)
            transform->matrix = own;
        // out starts as scale(5,5,5) so that identity or m afterwards shows it was overwritten.
        osg::Matrixd out = osg::Matrixd::scale(5, 5, 5);
        node->mergeTransform(out, m, c.pushDown);
        if (c.absorbs) {
            EXPECT_TRUE(out.isIdentity()) << c.name;
            EXPECT_TRUE(near(transform->matrix, osg::Matrixd::translate(1, 2, 0))) << c.name;
        } else {
            // Passed through unchanged.
            EXPECT_TRUE(near(out, m)) << c.name;
        }
    }
}

TEST(Hierarchy, MergePolicyApplyMatrixAndFlagsPerClass) {
    struct Case {
        const char* name;
        uint32_t policy;
        bool applies;
        bool lod;
        bool visibility;
    };
    const Case cases[] = {
        {"model::Node", 2, false, false, false},
        {"model::TransformNode", 0, true, false, false},
        {"model::BillboardNode", 1, false, false, false},
        {"model::Bone", 1, false, false, false},
        {"model::ArgAnimationNode", 0, true, false, false},
        {"model::ArgAnimatedBone", 1, false, false, false},
        {"model::ArgVisibilityNode", 2, false, false, true},
        {"model::LodNode", 1, false, true, false},
        {"model::TmpNumberRoot", 1, false, false, false},
    };
    const osg::Matrixd m = osg::Matrixd::translate(0, 0, 4);
    for (const Case& c : cases) {
        Ref<model::IObject> object = model::ClassRegistry::instance().create(c.name);
        auto* node = dynamic_cast<Node*>(object.get());
        // The policy values are compared as the numbers the table gives.
        EXPECT_EQ(node->getMergePolicy(), c.policy) << c.name;
        EXPECT_EQ(node->isLod(), c.lod) << c.name;
        EXPECT_EQ(node->isVisibilityNode(), c.visibility) << c.name;
        // applyMatrix(m) turns scale(2) into scale(2) * m only for classes marked applies. For the
        // other TransformNode classes the matrix stays scale(2).
        if (auto* transform = dynamic_cast<model::TransformNode*>(node)) {
            transform->matrix = osg::Matrixd::scale(2, 2, 2);
            node->applyMatrix(m);
            const osg::Matrixd expected = c.applies ? osg::Matrixd::scale(2, 2, 2) * m : osg::Matrixd::scale(2, 2, 2);
            EXPECT_TRUE(near(transform->matrix, expected)) << c.name;
        }
        // For every class except ArgAnimationNode, the stored type must equal getType.
        if (std::string(c.name) != "model::ArgAnimationNode") {
            EXPECT_EQ(node->getStoredType(), node->getType()) << c.name;
        }
    }
}

TEST(Hierarchy, WorldMatrixIsLocalTimesParentsWorld) {
    test::TreeGuard guard;
    // The chain is a top TransformNode translating by 10, a plain Node, a LodNode, and a child
    // TransformNode scaling by 2.
    auto top = guard.keep(test::make<model::TransformNode>(osg::Matrixd::translate(10, 0, 0)));
    auto group = top->insert(test::make<Node>(), nullptr);
    auto lod = group->insert(test::make<model::LodNode>(), nullptr);
    auto child = lod->insert(test::make<model::TransformNode>(osg::Matrixd::scale(2, 2, 2)), nullptr);
    Ref<model::TransformNode> leaf(static_cast<model::TransformNode*>(child.get()));

    model::DummyArguments arguments;
    osg::Matrixd world;
    // The world matrix for (1,0,0) is traced up the chain: the child's scale gives (2,0,0), and
    // the top's translation then gives (12,0,0).
    leaf->accumulateMatrix(arguments, world);
    // The child scales first, then the top translates.
    EXPECT_EQ(osg::Vec3d(1, 0, 0) * world, osg::Vec3d(12, 0, 0));

    // Plain, level-of-detail and number-root nodes contribute nothing.
    osg::Matrixd fromLod;
    // Starting at the LodNode, only the top translation contributes, because the group and the
    // LodNode add nothing.
    lod->accumulateMatrix(arguments, fromLod);
    EXPECT_TRUE(near(fromLod, osg::Matrixd::translate(10, 0, 0)));
}

}  // namespace
