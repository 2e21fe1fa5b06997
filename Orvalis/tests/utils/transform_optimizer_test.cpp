/*
 * Tests optimizeTransformations and the node helpers it builds on: makeNodeHelpers,
 * replaceEmptyNodes, removeDummyNodes and removeDeadEnds. Model builds a hierarchy with meshes,
 * connectors, lights and shells attached to a root. Its placement method records where their
 * content lies in model space for a given set of arguments. The invariant tests run every shape in
 * kShapes, comparing placements at arguments 0, 0.5 and 1 before and after optimising, and
 * checking the helpers' index against the root's own scans after each pass. The remaining tests
 * pin down single rules on hand-built trees.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <osg/Quat>

#include "../test_meshes.h"
#include "../test_nodes.h"
#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/lod_node.h"
#include "nodes/root_node.h"
#include "properties.h"
#include "utils/transform_optimizer.h"

namespace {

using model::Node;
using model::Position0;
using model::Ref;
using model::RootNode;
using model::TransformNode;
using model::isIdentity;

osg::Matrixd translate(double x, double y, double z) { return osg::Matrixd::translate(x, y, z); }

// Gives every argument the same value, so animated nodes can be evaluated at a chosen point
// between their keys.
class ConstantArguments final : public model::IModelArguments {
public:
    explicit ConstantArguments(float value) : value_(value) {}
    float getArgumentValue(std::uint32_t) const override { return value_; }

private:
    float value_;
};

// The node's matrix accumulated up to the root for the given arguments. A null node yields the
// identity that a default osg::Matrixd holds.
osg::Matrixd world(const Node* node, const model::IModelArguments& arguments) {
    osg::Matrixd m;
    if (node)
        node->accumulateMatrix(arguments, m);
    return m;
}

// A model with its hierarchy and attached nodes; the root unlinks the hierarchy when it goes.
class Model {
public:
    Ref<RootNode> root = test::make<RootNode>();
    kx::Ptr<model::PropertiesSet> material = test::material(test::format({{Position0, 4}}));

    // A node with no parent is installed as the transform root.
    template <class T = Node, class... Args>
    Ref<T> node(const Ref<Node>& parent, const char* name, Args&&... args) {
        Ref<T> created = test::make<T>(std::forward<Args>(args)...);
        created->setName(name);
        if (parent)
            parent->insert(created, nullptr);
        else
            root->setTransformRoot(created);
        return created;
    }

    // A triangle whose corners follow control; the corners differ per mesh so a mix-up shows.
    Ref<model::RenderNode> mesh(const Ref<Node>& control) {
        // s is 1 for the first mesh, 2 for the second, and so on. This scales the corners, so two
        // meshes mixed up between controls give different points.
        const float s = static_cast<float>(root->renderNodes.size() + 1);
        auto render = test::make<model::RenderNode>();
        render->setMaterial(material);
        model::Vertices vertices;
        // Four floats per corner, the fourth being 0, which placement reads as control slot 0.
        vertices[Position0] = {{s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0}, 4};
        render->setGeometry(vertices, model::Indices(5, {0, 1, 2}));
        render->setControlNode(0, control);
        root->addRenderNode(render);
        return render;
    }

    Ref<model::Connector> connector(const Ref<Node>& control) {
        auto c = test::make<model::Connector>();
        c->setControlNode(0, control);
        root->connectors.push_back(c);
        return c;
    }

    Ref<model::LightNode> light(const Ref<Node>& control) {
        auto l = test::make<model::LightNode>();
        l->setControlNode(0, control);
        root->lightNodes.push_back(l);
        return l;
    }

    Ref<model::ShellNode> shell(const Ref<Node>& control) {
        auto s = test::make<model::ShellNode>();
        model::Vertices vertices;
        // Three floats per corner, so placement uses slot 0 for every shell corner.
        vertices[Position0] = {{1, 2, 3, -1, 0, 2, 0, 5, 1}, 3};
        s->setGeometry(test::format({{Position0, 3}}), vertices, model::Indices(5, {0, 1, 2}));
        s->setControlNode(0, control);
        root->addShellNode(s);
        return s;
    }

    // Where every attached node's content lies in the model: mesh and shell corners through their control
    // node's world matrix, and for nodes without geometry the control node's frame (origin and axes).
    std::vector<osg::Vec3d> placement(const model::IModelArguments& arguments) const {
        std::vector<osg::Vec3d> points;
        for (const Ref<model::BaseNode>& attached : root->getAttachedNodes()) {
            const model::Vertices* vertices = nullptr;
            if (auto* mesh = dynamic_cast<const model::BaseMeshRenderNode*>(attached.get()))
                vertices = &mesh->getVertices();
            else if (auto* shell = dynamic_cast<const model::ShellNode*>(attached.get()))
                vertices = &shell->vertices;
            // Connectors and lights have no vertices. Four points, the origin and the unit axes,
            // passed through the control node's matrix capture its translation, rotation and
            // scale.
            if (!vertices) {
                const osg::Matrixd m = world(attached->getControlNode(0).get(), arguments);
                for (const osg::Vec3d& p : {osg::Vec3d(0, 0, 0), osg::Vec3d(1, 0, 0), osg::Vec3d(0, 1, 0),
                                            osg::Vec3d(0, 0, 1)})
                    points.push_back(p * m);
                continue;
            }
            const model::VertexAttribute& positions = vertices->getAttribute(Position0);
            for (std::size_t at = 0; at < positions.data.size(); at += positions.size) {
                // A four-wide position carries its control slot in the fourth float, rounded by
                // adding 0.5; a stored 0.0 gives slot 0. Three-wide positions always use slot 0.
                const std::uint32_t slot =
                    positions.size == 4 ? static_cast<std::uint32_t>(positions.data[at + 3] + 0.5f) : 0;
                const osg::Vec3d p(positions.data[at], positions.data[at + 1], positions.data[at + 2]);
                // osg multiplies row vectors from the left, so p * world maps the local point into
                // model space.
                points.push_back(p * world(attached->getControlNode(slot).get(), arguments));
            }
        }
        return points;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        model::visitNodes(root->transformRoot.get(), [&](const Node* n) {
            // substr(7) strips the seven characters of "model::" from the class name, giving
            // entries such as "Node:top"; unnamed nodes show as "Node:".
            out.push_back(std::string(model::getNodeClassName(n->getType())).substr(7) + ":" + n->getName());
            // Returning true keeps the visit going into every node.
            return true;
        });
        return out;
    }
};

// The tree shapes of the invariant test; each builds its hierarchy and attached nodes into a model.
struct Shape {
    std::string name;
    std::function<void(Model&)> build;
};

// One position channel on the given argument, from the origin at key 0 to (0, 4, 0) at key 1, so
// placements at arguments 0 and 1 differ.
kx::vector<model::ArgAnimationNode::PositionChannel> slide(std::uint32_t argument) {
    model::ArgAnimationNode::PositionChannel channel;
    channel.argument = argument;
    channel.keys.push_back({0.0, osg::Vec3d(0, 0, 0)});
    channel.keys.push_back({1.0, osg::Vec3d(0, 4, 0)});
    return {channel};
}

// Each shape must change the tree under optimisation, which the invariant test checks, while
// everything attached stays where it was.
const Shape kShapes[] = {
    {"chain of transforms",
     [](Model& m) {
         auto top = m.node(nullptr, "top");
         auto a = m.node<TransformNode>(top, "a", translate(1, 2, 3));
         auto b = m.node<TransformNode>(a, "b", osg::Matrixd::rotate(0.7, osg::Vec3d(0, 0, 1)));
         auto c = m.node<TransformNode>(b, "c", osg::Matrixd::scale(2, 3, 4));
         m.mesh(c);
         m.connector(b);
         m.mesh(a);
     }},
    {"siblings of every merge policy",
     [](Model& m) {
         auto top = m.node(nullptr, "top");
         auto t = m.node<TransformNode>(top, "t", translate(5, 0, -1) * osg::Matrixd::rotate(1.1, osg::Vec3d(1, 0, 0)));
         m.mesh(m.node(t, "plain"));
         m.mesh(m.node<TransformNode>(t, "child", translate(0, 1, 0)));
         model::ArgVisibilityNode::Entry entry{3, {{0.0, 0.5}}};
         auto vis = m.node<model::ArgVisibilityNode>(t, "vis", kx::vector<model::ArgVisibilityNode::Entry>{entry});
         m.mesh(vis);
         m.light(m.node(vis, "lamp"));
         m.mesh(t);
     }},
    {"bones",
     [](Model& m) {
         auto top = m.node(nullptr, "top");
         auto t = m.node<TransformNode>(top, "t", translate(0, 0, 7));
         auto bone = m.node<model::Bone>(t, "bone", osg::Matrixd::rotate(0.3, osg::Vec3d(0, 1, 0)));
         auto under = m.node<TransformNode>(bone, "under", translate(2, 0, 0));
         m.mesh(under);
         m.mesh(bone);
         auto animated = test::make<model::ArgAnimationNode>();
         animated->position = osg::Vec3d(1, 1, 0);
         animated->rotation = osg::Quat(0.4, osg::Vec3d(0, 0, 1));
         animated->scale = osg::Vec3d(2, 1, 1);
         animated->scaleOrientation = osg::Quat(0.2, osg::Vec3d(1, 0, 0));
         // Built from an ArgAnimationNode with a static position, rotation, scale and scale
         // orientation but no keys.
         auto keyless = m.node<model::ArgAnimatedBone>(t, "keyless", *animated);
         m.mesh(m.node<TransformNode>(keyless, "tip", translate(0, 3, 0)));
     }},
    {"argument-animated nodes",
     [](Model& m) {
         auto top = m.node(nullptr, "top");
         auto t = m.node<TransformNode>(top, "t", translate(-2, 0, 1));
         auto moving = m.node<model::ArgAnimationNode>(t, "moving");
         moving->setPositionChannels(slide(0));
         moving->matrix = osg::Matrixd::rotate(0.5, osg::Vec3d(0, 0, 1));
         m.mesh(m.node<TransformNode>(moving, "below", translate(1, 0, 0)));
         auto still = m.node<model::ArgAnimationNode>(t, "still");
         still->position = osg::Vec3d(0, 0, 3);
         m.mesh(still);
         auto bone = test::make<model::ArgAnimationNode>();
         bone->setPositionChannels(slide(1));
         // An animated bone whose position does follow argument 1.
         m.mesh(m.node<model::ArgAnimatedBone>(t, "animatedBone", *bone));
     }},
    {"level of detail",
     [](Model& m) {
         auto top = m.node(nullptr, "top");
         auto t = m.node<TransformNode>(top, "t", translate(3, 3, 0));
         m.mesh(t);
         auto lod = m.node<model::LodNode>(t, "lod");
         m.mesh(m.node<TransformNode>(lod, "near", translate(0, 0, 1)));
         m.mesh(m.node(lod, "far"));
         m.mesh(m.node<TransformNode>(top, "late", translate(9, 0, 0)));
     }},
    {"number root",
     [](Model& m) {
         auto top = m.node(nullptr, "top");
         auto t = m.node<TransformNode>(top, "t", translate(0, -4, 0) * osg::Matrixd::scale(2, 2, 2));
         // Two meshes share the same number root.
         auto number = m.node<model::TmpNumberRoot>(t, "number");
         m.mesh(number);
         m.mesh(number);
         m.mesh(m.node<TransformNode>(t, "beside", translate(1, 0, 0)));
     }},
    {"refusing and accepting attached nodes",
     [](Model& m) {
         auto top = m.node(nullptr, "top");
         auto t = m.node<TransformNode>(top, "t", translate(1, 0, 0));
         // A connector on t, beside a mesh and a shell on the same node.
         m.connector(t);
         m.mesh(t);
         m.shell(t);
         m.mesh(m.node<TransformNode>(t, "child", translate(0, 2, 0)));
         auto u = m.node<TransformNode>(top, "u", osg::Matrixd::rotate(2.0, osg::Vec3d(0, 1, 1)));
         m.shell(u);
         m.light(u);
     }},
    {"identity transforms and empty switches",
     [](Model& m) {
         auto top = m.node(nullptr, "top");
         // An identity transform above a visibility switch with no entries.
         auto same = m.node<TransformNode>(top, "same", osg::Matrixd());
         auto empty = m.node<model::ArgVisibilityNode>(same, "empty");
         auto t = m.node<TransformNode>(empty, "t", translate(0, 1, 1));
         m.mesh(t);
         m.connector(m.node<model::BillboardNode>(t, "board"));
     }},
    {"many meshes on two nodes, one below the other",
     [](Model& m) {
         // Enough slots on one node that its index keeps them apart from the common one-slot case.
         auto top = m.node(nullptr, "top");
         auto t = m.node<TransformNode>(top, "t", translate(2, 0, 1));
         auto plain = m.node(t, "plain");
         // Forty meshes each on t and plain, 80 in all.
         for (int i = 0; i < 40; ++i) {
             m.mesh(t);
             m.mesh(plain);
         }
     }},
    {"transform at the top",
     [](Model& m) {
         // The top itself is a transform, with plain node a between it and b.
         auto top = m.node<TransformNode>(nullptr, "top", translate(4, 4, 4));
         auto a = m.node(top, "a");
         m.mesh(m.node<TransformNode>(a, "b", translate(1, 0, 0)));
     }},
};

TEST(TransformOptimizer, EveryAttachedNodeStaysInPlace) {
    const model::DummyArguments zero;
    const ConstantArguments half(0.5f), one(1.0f);
    for (const Shape& shape : kShapes) {
        Model m;
        shape.build(m);
        // Three argument values are used, because a rewrite that agrees at argument 0 could still
        // move animated content at other values.
        const auto before0 = m.placement(zero), beforeHalf = m.placement(half), before1 = m.placement(one);
        const auto treeBefore = m.names();
        model::optimizeTransformations(m.root.get());
        const auto after0 = m.placement(zero), afterHalf = m.placement(half), after1 = m.placement(one);
        // Points are compared by index, so the number and order of attached nodes and their
        // corners must survive too.
        ASSERT_EQ(after0.size(), before0.size()) << shape.name;
        for (std::size_t i = 0; i < before0.size(); ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(after0[i][axis], before0[i][axis], 1e-4) << shape.name << " point " << i;
                EXPECT_NEAR(afterHalf[i][axis], beforeHalf[i][axis], 1e-4) << shape.name << " point " << i;
                EXPECT_NEAR(after1[i][axis], before1[i][axis], 1e-4) << shape.name << " point " << i;
            }
        }
        // Every control node is still in the hierarchy.
        for (const Ref<model::BaseNode>& attached : m.root->getAttachedNodes()) {
            const Node* control = attached->getControlNode(0).get();
            bool found = false;
            model::visitNodes(m.root->transformRoot.get(), [&](const Node* n) {
                found = found || n == control;
                return true;
            });
            EXPECT_TRUE(found) << shape.name << ": control " << control->getName();
        }
        // Every shape is meant to trigger a rewrite, so an unchanged tree fails.
        EXPECT_NE(m.names(), treeBefore) << shape.name << " was expected to change";
    }
}

// The helpers answer from an index; the root answers by scanning every slot. They must agree throughout.
void expectHelpersMatchTheRoot(const Model& m, const model::utils::NodeHelpers& helpers,
                               const kx::vector<Ref<Node>>& removed, const std::string& when) {
    // Nodes the passes removed are checked as well, so the index must forget them just as the
    // root's scan does.
    kx::vector<Ref<Node>> nodes = removed;
    model::RootNode::collectTree(m.root->transformRoot, nodes);
    for (const Ref<Node>& node : nodes) {
        EXPECT_EQ(helpers.isControlNode(node.get()), m.root->isControlNode(node.get())) << when;
        const auto indexed = helpers.getControlledNodes(node.get());
        const auto scanned = m.root->findControlledNodes(node.get());
        ASSERT_EQ(indexed.size(), scanned.size()) << when << " " << node->getName();
        for (std::size_t i = 0; i < indexed.size(); ++i) {
            // Both sides must list the same nodes in the same order with the same slot numbers.
            EXPECT_EQ(indexed[i].node, scanned[i].node) << when;
            EXPECT_EQ(static_cast<uint32_t>(indexed[i].slot), scanned[i].slot) << when;
        }
    }
}

TEST(TransformOptimizer, HelpersAgreeWithTheRootsOwnScans) {
    for (const Shape& shape : kShapes) {
        Model m;
        shape.build(m);
        // A connector and a mesh on the top give it several slots for the index to track.
        m.connector(m.root->transformRoot);
        m.mesh(m.root->transformRoot);  // the same node twice in the render list
        m.root->renderNodes.push_back(m.root->renderNodes.back());
        kx::vector<Ref<Node>> removed;
        // The helpers are built once and must stay current through every later pass that edits the
        // tree through them.
        const auto helpers = model::utils::makeNodeHelpers(m.root.get(), removed);
        expectHelpersMatchTheRoot(m, helpers, removed, shape.name + " at start");
        model::utils::replaceEmptyNodes(m.root->transformRoot, helpers);
        expectHelpersMatchTheRoot(m, helpers, removed, shape.name + " after replacing");
        model::utils::removeDummyNodes(m.root->transformRoot, helpers);
        expectHelpersMatchTheRoot(m, helpers, removed, shape.name + " after dummies");
        auto extra = test::make<Node>();
        m.root->transformRoot->insert(extra, nullptr);
        for (const auto& entry : helpers.getControlledNodes(m.root->transformRoot.get()))
            helpers.setControlNode(entry, extra);
        expectHelpersMatchTheRoot(m, helpers, removed, shape.name + " after moving slots");
        EXPECT_FALSE(helpers.isControlNode(m.root->transformRoot.get()));
        // Each call removes one level of dead ends. The loop repeats until a call removes none,
        // checking agreement after each call.
        while (model::utils::removeDeadEnds(m.root->transformRoot, helpers) != 0)
            expectHelpersMatchTheRoot(m, helpers, removed, shape.name + " after dead ends");
    }
}

std::vector<float> positions(const model::RenderNode& node) {
    return test::floats(node.getVertices().getAttribute(Position0).data);
}

TEST(TransformOptimizer, TransformIsBakedIntoItsMeshAndTheChainCollapses) {
    Model m;
    auto top = m.node(nullptr, "top");
    auto t = m.node<TransformNode>(top, "t", translate(1, 2, 3));
    auto mesh = m.mesh(t);
    model::optimizeTransformations(m.root.get());

    // The placeholder that took the mesh is all that is left; it is the top now.
    const Ref<Node>& last = m.root->transformRoot;
    EXPECT_EQ(m.names(), std::vector<std::string>{"Node:"});
    EXPECT_EQ(mesh->getControlNode(0), last);
    // The first mesh (s = 1) has corners (1,0,0), (0,1,0) and (0,0,1). Translated by (1,2,3) they
    // become (2,2,3), (1,3,3) and (1,2,4), each keeping slot 0 in its fourth float.
    EXPECT_EQ(positions(*mesh), (std::vector<float>{2, 2, 3, 0, 1, 3, 3, 0, 1, 2, 4, 0}));
    // Deleted nodes are renamed "_DELETED_" and unlinked from the tree.
    EXPECT_STREQ(top->getName(), "_DELETED_");
    EXPECT_STREQ(t->getName(), "_DELETED_");
    EXPECT_FALSE(t->getParent());
}

TEST(TransformOptimizer, TreeThatNeedsNoChangeIsLeftAlone) {
    Model m;
    auto top = m.node<TransformNode>(nullptr, "top", translate(1, 0, 0));
    auto bone = m.node<model::Bone>(top, "bone", osg::Matrixd());
    auto board = m.node<model::BillboardNode>(top, "board");
    m.mesh(bone);
    m.connector(board);
    auto mesh = m.mesh(top);
    const auto before = positions(*mesh);
    model::optimizeTransformations(m.root.get());
    // A transform at the top, an identity bone and a billboard are all kept, and the bone keeps
    // its exact identity matrix.
    EXPECT_EQ(m.root->transformRoot, top);
    EXPECT_EQ(m.names(), (std::vector<std::string>{"TransformNode:top", "Bone:bone", "BillboardNode:board"}));
    EXPECT_EQ(positions(*mesh), before);
    EXPECT_TRUE(isIdentity(bone->matrix, 0.0));
}

// A top with one child of each kind that replaceEmptyNodes looks at.
class ReplaceEmptyNodesTest : public ::testing::Test {
protected:
    // Inserts the child under top and returns it for later checks.
    Ref<Node> add(Ref<Node> child) {
        top->insert(child, nullptr);
        return child;
    }
    std::uint64_t run() {
        kx::vector<Ref<Node>> removed;
        // Builds fresh helpers on each run, so the index sees every node added before it.
        return model::utils::replaceEmptyNodes(top, model::utils::makeNodeHelpers(m.root.get(), removed));
    }
    // Children are in insertion order, and a replacement takes the position of the node it
    // replaces.
    Ref<Node> child(std::size_t i) const { return top->children()[i]; }

    Model m;
    Ref<Node> top = m.node(nullptr, "top");
};

TEST_F(ReplaceEmptyNodesTest, CheapNodesTakeThePlaceOfEmptyOnes) {
    osg::Matrixd almost;
    // A translation of 1e-6 still counts as identity while 2e-5 does not, so the tolerance lies
    // between the two.
    almost(3, 0) = 1e-6;
    osg::Matrixd off;
    off(3, 0) = 2e-5;
    auto identity = add(test::make<TransformNode>(almost));
    identity->setName("identity");
    identity->getProperties().push_back(model::ClassRegistry::instance().create<model::FloatProperty>("p", 1.0f));
    auto grandchild = test::make<Node>();
    identity->insert(grandchild, nullptr);
    auto mesh = m.mesh(identity);
    add(test::make<TransformNode>(off));
    add(test::make<model::ArgVisibilityNode>());
    // A switch whose entries have no ranges is replaced like one with no entries, while the one
    // with a range stays.
    add(test::make<model::ArgVisibilityNode>(kx::vector<model::ArgVisibilityNode::Entry>{{2, {}}, {3, {}}}));
    add(test::make<model::ArgVisibilityNode>(kx::vector<model::ArgVisibilityNode::Entry>{{2, {}}, {3, {{0, 1}}}}));
    // A default animation node becomes a plain node, and one with only a static position becomes a
    // TransformNode that keeps its name. One with keys stays.
    add(test::make<model::ArgAnimationNode>());
    auto placed = test::make<model::ArgAnimationNode>();
    placed->position = osg::Vec3d(0, 5, 0);
    placed->setName("placed");
    add(placed);
    auto keyed = test::make<model::ArgAnimationNode>();
    keyed->setPositionChannels(slide(0));
    add(keyed);
    add(test::make<model::Bone>(osg::Matrixd()));
    add(test::make<model::BillboardNode>());

    // Five replacements: the near-identity transform, the two switches without ranges, the default
    // animation node and the placed one. The off transform, the switch with a range, the keyed
    // node, the bone and the billboard stay.
    EXPECT_EQ(run(), 5u);
    EXPECT_EQ(m.names(), (std::vector<std::string>{"Node:top", "Node:identity", "Node:", "TransformNode:", "Node:",
                                                   "Node:", "ArgVisibilityNode:", "Node:", "TransformNode:placed",
                                                   "ArgAnimationNode:", "Bone:", "BillboardNode:"}));
    // The replacement carries the name, the children and the attached nodes, not the properties.
    EXPECT_EQ(mesh->getControlNode(0), child(0));
    EXPECT_EQ(grandchild->getParent(), child(0).get());
    EXPECT_TRUE(child(0)->getProperties().empty());
    EXPECT_STREQ(identity->getName(), "identity");  // renamed only at the end of the whole optimisation
    EXPECT_FALSE(identity->getParent());
    // child(6) replaces placed, and its matrix is placed's translation by (0, 5, 0).
    const auto& matrix = static_cast<const TransformNode&>(*child(6)).matrix;
    EXPECT_TRUE(isIdentity(matrix * osg::Matrixd::translate(0, -5, 0), 1e-12));
}

TEST_F(ReplaceEmptyNodesTest, TransformWithANaNIsKept) {
    osg::Matrixd broken;
    broken(3, 1) = std::numeric_limits<double>::quiet_NaN();
    add(test::make<TransformNode>(broken));
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(m.names(), (std::vector<std::string>{"Node:top", "TransformNode:"}));
}

TEST_F(ReplaceEmptyNodesTest, KeylessAnimatedBoneBecomesABoneWithItsStaticMatrix) {
    auto source = test::make<model::ArgAnimationNode>();
    source->position = osg::Vec3d(1, 2, 3);
    source->rotation = osg::Quat(0.5, osg::Vec3d(0, 0, 1));
    source->scaleOrientation = osg::Quat(0.3, osg::Vec3d(1, 0, 0));
    source->scale = osg::Vec3d(2, 3, 4);
    source->matrix = translate(0, 0, -1);
    source->scaleChannels.push_back({});  // a channel without keys is no animation
    auto animated = test::make<model::ArgAnimatedBone>(*source);
    animated->setName("arm");
    osg::Matrixd bind = translate(-1, 0, 0);
    animated->setInverseBindMatrix(bind);
    animated->getProperties().push_back(model::ClassRegistry::instance().create<model::FloatProperty>("mass", 3.0f));
    add(animated);
    auto mesh = m.mesh(animated);

    // One replacement: the keyless animated bone becomes a Bone in the same place.
    EXPECT_EQ(run(), 1u);
    auto* bone = dynamic_cast<model::Bone*>(child(0).get());
    ASSERT_TRUE(bone);
    EXPECT_STREQ(bone->getName(), "arm");
    osg::Matrixd expected;
    // The bone's matrix equals the animated node's local matrix evaluated with no arguments,
    // combining its static position, rotation, scale and matrix.
    animated->calcLocalMatrix(model::DummyArguments(), expected);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(bone->matrix(r, c), expected(r, c), 1e-12);
    // The inverse bind matrix, a translation by -1 on x, passes over unchanged. Unlike the plain
    // replacements above, the properties travel too.
    EXPECT_TRUE(isIdentity(bone->getInverseBindMatrix() * osg::Matrixd::translate(1, 0, 0), 0.0));
    ASSERT_EQ(bone->getProperties().size(), 1u);
    EXPECT_STREQ(bone->getProperties()[0]->name.c_str(), "mass");
    EXPECT_EQ(mesh->getControlNode(0).get(), bone);
}

TEST(TransformOptimizer, DeadEndsGoOneLevelPerCall) {
    Model m;
    auto top = m.node(nullptr, "top");
    auto a = m.node(top, "a");
    m.node(a, "b");
    m.node(a, "c");
    auto kept = m.node(top, "kept");
    m.connector(kept);
    kx::vector<Ref<Node>> removed;
    const auto helpers = model::utils::makeNodeHelpers(m.root.get(), removed);
    // The first call removes leaves b and c, the second then finds a childless, and the third
    // finds nothing. kept stays as the connector's control.
    EXPECT_EQ(model::utils::removeDeadEnds(top, helpers), 2u);
    EXPECT_EQ(model::utils::removeDeadEnds(top, helpers), 1u);
    EXPECT_EQ(model::utils::removeDeadEnds(top, helpers), 0u);
    EXPECT_EQ(m.names(), (std::vector<std::string>{"Node:top", "Node:kept"}));
    ASSERT_EQ(removed.size(), 3u);
    // removed accumulates across calls in removal order, so a, removed last, is third.
    EXPECT_STREQ(removed[2]->getName(), "a");
}

TEST(TransformOptimizer, DummyNodesHandTheirChildrenAndAttachedNodesToTheirParent) {
    Model m;
    auto top = m.node<model::Bone>(nullptr, "top", osg::Matrixd());
    auto dummy = m.node(top, "dummy");
    auto first = m.node<model::Bone>(dummy, "first", osg::Matrixd());
    auto second = m.node<model::Bone>(dummy, "second", osg::Matrixd());
    m.node<model::Bone>(top, "after", osg::Matrixd());
    auto mesh = m.mesh(dummy);
    m.mesh(first);
    m.mesh(second);
    kx::vector<Ref<Node>> removed;
    // dummy is the only plain node between bones. Its children take its place in order, ahead of
    // "after", and its mesh moves to top.
    EXPECT_EQ(model::utils::removeDummyNodes(top, model::utils::makeNodeHelpers(m.root.get(), removed)), 1u);
    EXPECT_EQ(m.names(), (std::vector<std::string>{"Bone:top", "Bone:first", "Bone:second", "Bone:after"}));
    EXPECT_EQ(mesh->getControlNode(0), top);
}

TEST(TransformOptimizer, LevelOfDetailChildrenStayAndStopThePush) {
    Model m;
    auto top = m.node(nullptr, "top");
    auto early = m.node<TransformNode>(top, "early", translate(1, 0, 0));
    auto earlyMesh = m.mesh(early);
    auto lod = m.node<model::LodNode>(top, "lod");
    auto near = m.node<TransformNode>(lod, "near", translate(0, 1, 0));
    auto nearMesh = m.mesh(near);
    m.node(lod, "empty");
    auto plain = m.node(lod, "plain");
    m.node(plain, "leaf");
    auto late = m.node<TransformNode>(top, "late", translate(0, 0, 1));
    auto lateMesh = m.mesh(late);
    const auto nearBefore = positions(*nearMesh), lateBefore = positions(*lateMesh);

    model::optimizeTransformations(m.root.get());
    // The transform under the level of detail ends every push, so the one after it is never pushed either.
    EXPECT_EQ(positions(*earlyMesh), (std::vector<float>{2, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(positions(*nearMesh), nearBefore);
    EXPECT_EQ(positions(*lateMesh), lateBefore);
    EXPECT_EQ(lateMesh->getControlNode(0), late);
    EXPECT_EQ(nearMesh->getControlNode(0), near);
    // The childless "empty" under the level of detail survives, while "leaf" under "plain" is
    // removed as a dead end.
    EXPECT_EQ(m.names(), (std::vector<std::string>{"Node:top", "LodNode:lod", "TransformNode:near", "Node:empty",
                                                   "Node:plain", "TransformNode:late"}));
    EXPECT_EQ(earlyMesh->getControlNode(0), top);
    EXPECT_STREQ(early->getName(), "_DELETED_");
}

TEST(TransformOptimizer, AttachedNodeThatRefusesTheMatrixKeepsTheTransformAndItsChildren) {
    Model m;
    auto top = m.node(nullptr, "top");
    auto t = m.node<TransformNode>(top, "t", translate(1, 0, 0));
    auto connector = m.connector(t);
    auto mesh = m.mesh(t);
    auto child = m.node<TransformNode>(t, "child", translate(0, 2, 0));
    m.connector(child);
    model::optimizeTransformations(m.root.get());

    // The connector cannot take t's matrix, so t and its child transform keep their matrices. Only
    // the mesh is baked, and it moves to the top, which ends up as an unnamed plain node.
    EXPECT_EQ(connector->getControlNode(0), t);
    EXPECT_EQ(child->getParent(), t.get());
    EXPECT_TRUE(isIdentity(child->matrix * translate(0, -2, 0), 1e-12));
    EXPECT_TRUE(isIdentity(t->matrix * translate(-1, 0, 0), 1e-12));
    EXPECT_EQ(positions(*mesh), (std::vector<float>{2, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(mesh->getControlNode(0), m.root->transformRoot);
    EXPECT_EQ(m.names(), (std::vector<std::string>{"Node:", "TransformNode:t", "TransformNode:child"}));
}

TEST(TransformOptimizer, TopNodeCollapse) {
    {  // a plain top with a single transform child gives way to it; that transform is then never pushed
        Model m;
        auto top = m.node(nullptr, "top");
        auto t = m.node<TransformNode>(top, "t", translate(1, 0, 0));
        m.connector(t);
        auto mesh = m.mesh(m.node<TransformNode>(t, "u", translate(0, 1, 0)));
        model::optimizeTransformations(m.root.get());
        // t becomes the root with its matrix, and u's translation goes into the mesh: corners
        // (1,0,0), (0,1,0) and (0,0,1) become (1,1,0), (0,2,0) and (0,1,1).
        EXPECT_EQ(m.root->transformRoot, t);
        EXPECT_FALSE(t->getParent());
        EXPECT_TRUE(isIdentity(t->matrix * translate(-1, 0, 0), 1e-12));
        EXPECT_STREQ(top->getName(), "_DELETED_");
        EXPECT_FALSE(top->getFirstChild());
        EXPECT_EQ(mesh->getControlNode(0), t);
        EXPECT_EQ(positions(*mesh), (std::vector<float>{1, 1, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0}));
    }
    {  // a top that is a control node stays
        Model m;
        auto top = m.node(nullptr, "top");
        m.connector(top);
        auto t = m.node<model::Bone>(top, "bone", osg::Matrixd());
        m.mesh(t);
        model::optimizeTransformations(m.root.get());
        EXPECT_EQ(m.root->transformRoot, top);
    }
    {  // so does a top with two children
        Model m;
        auto top = m.node(nullptr, "top");
        m.mesh(m.node<model::Bone>(top, "a", osg::Matrixd()));
        m.mesh(m.node<model::Bone>(top, "b", osg::Matrixd()));
        model::optimizeTransformations(m.root.get());
        EXPECT_EQ(m.names(), (std::vector<std::string>{"Node:top", "Bone:a", "Bone:b"}));
    }
}

TEST(TransformOptimizer, EmptyVisibilitySwitchGoesAndAFullOneTakesATransformBelowIt) {
    Model m;
    auto top = m.node(nullptr, "top");
    auto t = m.node<TransformNode>(top, "t", translate(0, 0, 2));
    auto empty = m.node<model::ArgVisibilityNode>(t, "empty");
    m.connector(m.node<model::Bone>(empty, "a", osg::Matrixd()));
    auto vis = m.node<model::ArgVisibilityNode>(t, "vis",
                                                kx::vector<model::ArgVisibilityNode::Entry>{{4, {{0.0, 1.0}}}});
    auto connector = m.connector(vis);
    model::optimizeTransformations(m.root.get());
    // The switch keeps its place; a transform named after the pushed one carries its matrix below it.
    EXPECT_EQ(m.names(), (std::vector<std::string>{"Node:top", "ArgVisibilityNode:vis", "TransformNode:t",
                                                   "TransformNode:t", "Bone:a"}));
    // The connector now hangs on a node whose parent is the full switch, and that node carries t's
    // matrix below it.
    EXPECT_EQ(connector->getControlNode(0)->getParent(), vis.get());
}

}  // namespace
