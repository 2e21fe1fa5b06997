/*
 * Tests RootNode, the scene root that holds a transform tree plus lists of render, shell, light
 * and connector nodes. The tests cover its state when new, which node kinds get their root pointer
 * when added, material collection, handle counting from animation arguments, bone search,
 * control-node lookup and replacement, the order of attached nodes, pre-order tree collection,
 * release of the object graph, and saving through writer and file services that can be replaced.
 * Leak checks compare the registry's live-object count before and after a scope. The save fixture
 * installs fake services in SetUp and puts the previous ones back in TearDown, so each test starts
 * with empty recorded state.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "class_registry.h"
#include "class_writer.h"
#include "kx/exception.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/fake_lights.h"
#include "nodes/root_node.h"
#include "properties.h"
#include "test_meshes.h"
#include "test_nodes.h"

namespace {

using model::ClassRegistry;
using model::Ref;
using model::RootNode;

// Number of objects the registry still tracks as live; a test reads it before and after a scope to
// show that everything created inside was released.
size_t liveCount() { return ClassRegistry::instance().liveObjects().size(); }

TEST(RootNode, NewRoot) {
    auto root = test::make<RootNode>();
    EXPECT_EQ(root->getVersion(), 3u);
    EXPECT_FALSE(root->transformRoot);
    EXPECT_TRUE(root->getAttachedNodes().empty());
    EXPECT_TRUE(root->getMaterials().empty());
    for (const auto* box : {&root->boundingBox, &root->userBoundingBox, &root->lightBoundingBox})
        EXPECT_EQ(*box, model::kEmptyBox);
    // With no animated argument anywhere there is nothing to index, so the count is zero rather
    // than one.
    EXPECT_EQ(root->calcNumHandles(), 0u);
    EXPECT_FALSE(root->hasBones());
}

TEST(RootNode, AddingSetsTheRootOfRenderAndShellNodesOnly) {
    auto root = test::make<RootNode>();
    auto render = test::make<model::RenderNode>();
    auto shell = test::make<model::ShellNode>();
    auto connector = test::make<model::Connector>();
    root->addRenderNode(render);
    root->addShellNode(shell);
    // Connectors go straight into the list with no add method, and the last check shows that
    // nothing sets their root this way.
    root->connectors.push_back(connector);
    EXPECT_EQ(render->root, root.get());
    EXPECT_EQ(shell->root, root.get());
    EXPECT_EQ(connector->root, nullptr);
}

TEST(RootNode, MaterialsAreDistinctObjectsInFirstUseOrder) {
    auto root = test::make<RootNode>();
    auto shared = test::material(model::VertexFormat());
    auto other = test::material(model::VertexFormat());  // equal, but another object
    // shared is used twice and other once, so collection must drop the repeat by object identity
    // while keeping other, even though it compares equal to shared.
    for (const auto& material : {shared, shared, other}) {
        auto node = test::make<model::RenderNode>();
        node->setMaterial(material);
        root->addRenderNode(node);
    }
    // A node without a material adds nothing, so the list stays at two entries.
    root->addRenderNode(test::make<model::RenderNode>());  // no material
    const auto materials = root->getMaterials();
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0].get(), shared.get());
    EXPECT_EQ(root->getMaterialIndex(other.get()), 1);
    EXPECT_EQ(root->getMaterialIndex(nullptr), -1);

    // The index answers from the last collection.
    root->renderNodes.erase(root->renderNodes.begin(), root->renderNodes.begin() + 2);
    EXPECT_EQ(root->getMaterialIndex(other.get()), 1);
    // Rebuilding from the remaining nodes (other's node and the one without a material) leaves
    // other as the only material, at index 0.
    root->collectMaterials();
    EXPECT_EQ(root->getMaterialIndex(other.get()), 0);
}

// Builds an animated float property bound to the given argument number, which lights and shells
// use below to raise the handle count.
Ref<model::IProperty> animated(uint32_t argument) {
    auto p = ClassRegistry::instance().create<model::AnimatedFloatProperty>();
    p->argument = argument;
    return p;
}

TEST(RootNode, NumberOfHandlesIsOnePastTheLargestArgument) {
    auto root = test::make<RootNode>();
    auto top = test::make<model::Node>();
    model::ArgVisibilityNode::Entry entry;
    entry.argument = 0;
    // The single visibility entry uses argument 0, so the tree alone needs one handle.
    top->insert(test::make<model::ArgVisibilityNode>(kx::vector<model::ArgVisibilityNode::Entry>{entry}), nullptr);
    root->setTransformRoot(top);
    EXPECT_EQ(root->calcNumHandles(), 1u);

    auto render = test::make<model::RenderNode>();
    render->setDamageArgument(0, 4);
    root->addRenderNode(render);
    auto light = test::make<model::LightNode>();
    // Brightness on argument 9 is the largest argument here, so the count becomes 9 + 1 = 10.
    light->brightness = animated(9);
    root->lightNodes.push_back(light);
    EXPECT_EQ(root->calcNumHandles(), 10u);

    // A root with no transform tree still counts its shells: a property on argument 2 gives 3.
    auto bare = test::make<RootNode>();
    auto shell = test::make<model::ShellNode>();
    shell->getProperties().push_back(animated(2));
    bare->addShellNode(shell);
    EXPECT_EQ(bare->calcNumHandles(), 3u);
}

TEST(RootNode, HasBonesFindsABoneAnywhereBelow) {
    auto root = test::make<RootNode>();
    auto top = test::make<model::Node>();
    auto middle = test::make<model::TransformNode>(osg::Matrixd());
    top->insert(middle, nullptr);
    root->setTransformRoot(top);
    EXPECT_FALSE(root->hasBones());
    // The bone sits two levels below the top of the tree, so the search has to look past the top
    // node's direct children.
    middle->insert(test::make<model::Bone>(osg::Matrixd()), nullptr);
    EXPECT_TRUE(root->hasBones());
}

TEST(RootNode, ControlledNodesAndReplacement) {
    test::TreeGuard guard;
    auto root = test::make<RootNode>();
    auto x = guard.keep(test::make<model::Node>());
    auto y = guard.keep(test::make<model::Node>());
    auto connector = test::make<model::Connector>();
    connector->setControlNode(0, x);
    root->connectors.push_back(connector);
    auto render = test::make<model::RenderNode>();
    // Two parts give the render node slots 0 and 1, and both point at x, so x is found once per
    // slot.
    render->parts.resize(2);
    render->setControlNode(0, x);
    render->setControlNode(1, x);
    root->addRenderNode(render);
    // A light without a control node adds nothing to the result.
    root->lightNodes.push_back(test::make<model::LightNode>());

    // Results come in list order, connectors before render nodes, with one entry for each matching
    // slot.
    const auto found = root->findControlledNodes(x.get());
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].slot, 0u);
    EXPECT_EQ(found[0].node.get(), connector.get());
    EXPECT_EQ(found[1].slot, 0u);
    EXPECT_EQ(found[1].node.get(), render.get());
    EXPECT_EQ(found[2].slot, 1u);
    EXPECT_EQ(found[2].node.get(), render.get());
    EXPECT_TRUE(root->isControlNode(x.get()));
    EXPECT_FALSE(root->isControlNode(y.get()));

    // Every slot that held x is rewritten to y and the call returns true; a second call finds no x
    // left and returns false.
    EXPECT_TRUE(root->replaceControlNode(x.get(), y));
    EXPECT_EQ(connector->getControlNode(0).get(), y.get());
    EXPECT_EQ(render->getControlNode(1).get(), y.get());
    EXPECT_FALSE(root->isControlNode(x.get()));
    EXPECT_FALSE(root->replaceControlNode(x.get(), y));
}

TEST(RootNode, AttachedNodesInListOrder) {
    auto root = test::make<RootNode>();
    // Subclasses of the render and shell node types go through the same add calls and lists.
    auto render = test::make<model::FakeOmniLightsNode>();
    auto shell = test::make<model::SegmentsNode>();
    auto light = test::make<model::LightNode>();
    auto connector = test::make<model::Connector>();
    root->addRenderNode(render);
    root->addShellNode(shell);
    root->lightNodes.push_back(light);
    root->connectors.push_back(connector);
    // The order is connectors, lights, shells, then render nodes, whatever order they were added
    // in.
    const auto nodes = root->getAttachedNodes();
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0].get(), connector.get());
    EXPECT_EQ(nodes[1].get(), light.get());
    EXPECT_EQ(nodes[2].get(), shell.get());
    EXPECT_EQ(nodes[3].get(), render.get());
}

TEST(RootNode, CollectTreeIsPreOrder) {
    test::TreeGuard guard;
    auto a = guard.keep(test::make<model::Node>());
    auto b = test::make<model::Node>();
    auto c = test::make<model::Node>();
    auto d = test::make<model::Node>();
    a->insert(b, nullptr);
    a->insert(d, nullptr);
    b->insert(c, nullptr);
    kx::vector<Ref<model::Node>> out;
    // collectTree is static and takes any node; b and its child c come before d, so each node
    // precedes its own subtree.
    RootNode::collectTree(a, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].get(), a.get());
    EXPECT_EQ(out[1].get(), b.get());
    EXPECT_EQ(out[2].get(), c.get());
    EXPECT_EQ(out[3].get(), d.get());
}

// Builds a top node with a transform child that holds a bone, plus a second plain child.
Ref<model::Node> buildTree() {
    auto top = test::make<model::Node>();
    auto child = test::make<model::TransformNode>(osg::Matrixd());
    top->insert(child, nullptr);
    child->insert(test::make<model::Bone>(osg::Matrixd()), nullptr);
    top->insert(test::make<model::Node>(), nullptr);
    return top;
}

TEST(RootNode, DestructionReleasesTheLinkedHierarchy) {
    const size_t before = liveCount();
    {
        auto root = test::make<RootNode>();
        root->setTransformRoot(buildTree());
        auto connector = test::make<model::Connector>();
        // The connector holds a reference into the tree from outside it; the count after the scope
        // shows this does not keep anything live once root goes.
        connector->setControlNode(0, root->transformRoot->getFirstChild());
        root->connectors.push_back(connector);
        EXPECT_GT(liveCount(), before);
    }
    EXPECT_EQ(liveCount(), before);
}

TEST(RootNode, CopiesShareTheHierarchyUntilTheLastGoes) {
    const size_t before = liveCount();
    {
        auto root = test::make<RootNode>();
        root->setTransformRoot(buildTree());
        root->setName("scene");
        // The clone points at the same transform tree object rather than a copy, and it keeps the
        // name.
        Ref<model::INode> copy = root->clone();
        auto& copied = static_cast<RootNode&>(*copy);
        EXPECT_EQ(copied.transformRoot.get(), root->transformRoot.get());
        EXPECT_STREQ(copied.getName(), "scene");
        // Dropping the copy must leave the shared tree usable by root; only when root also goes
        // does the count return to its start.
        copy = nullptr;
        // Still linked for the original.
        EXPECT_TRUE(root->hasBones());
    }
    EXPECT_EQ(liveCount(), before);
}

// A writer seam: records what it was given and answers a fixed file.
struct FakeWriter : model::IClassWriter {
    // Static, so tests can see what the last save passed in without a handle to the writer
    // instance the factory creates.
    static inline const model::RootNode* written = nullptr;
    // When set, write throws before producing output, which lets a test check that save passes the
    // message through and writes no file.
    static inline bool fail = false;
    void write(const model::RootNode* root, kx::vector<uint8_t>& out) override {
        if (fail)
            throw kx::ExtException("Material not found.", __FILE__, __LINE__);
        written = root;
        out = {'U', 'V', 'K'};
    }
    // Matches the only version createWriter accepts.
    uint16_t version() const override { return 10; }
};

// One recorded call to writeFile: the path, a copy of the bytes, and the silent flag.
struct FileCall {
    std::string path;
    std::vector<uint8_t> bytes;
    bool silent = true;
};
// Global so the plain function writeFile can append to it; SetUp clears it for each test.
std::vector<FileCall> fileCalls;

// Writer factory used by the fixture: only version 10 yields a writer, and the tests expect any
// other version to fail with an unsupported-version message.
std::unique_ptr<model::IClassWriter> createWriter(uint16_t version) {
    return version == 10 ? std::make_unique<FakeWriter>() : nullptr;
}

// File service used by the fixture: it records the call and reports failure for paths starting
// with '/', which the tests use as unwritable paths.
bool writeFile(const char* path, const void* data, uint64_t size, bool silent) {
    const auto* p = static_cast<const uint8_t*>(data);
    fileCalls.push_back({path, {p, p + size}, silent});
    return path[0] != '/';
}

class RootSave : public ::testing::Test {
protected:
    void SetUp() override {
        // setSaveServices returns the services it replaces; they are kept so that TearDown can
        // restore them for later tests.
        previous_ = model::setSaveServices({&createWriter, &writeFile});
        fileCalls.clear();
        FakeWriter::written = nullptr;
        FakeWriter::fail = false;
    }
    void TearDown() override { model::setSaveServices(previous_); }

    // Runs save and returns the exception text, or an empty string if save did not throw.
    static std::string messageOf(const RootNode& root, const char* path, uint16_t version) {
        try {
            root.save(path, version);
        } catch (const kx::ExtException& e) {
            return e.what();
        }
        return "";
    }

private:
    model::SaveServices previous_;
};

TEST_F(RootSave, WritesTheWholeFileInOneCall) {
    auto root = test::make<RootNode>();
    // The writer's whole output reaches writeFile in one call, with silent false.
    root->save("C:\\models\\tank.uvk", 10);
    EXPECT_EQ(FakeWriter::written, root.get());
    ASSERT_EQ(fileCalls.size(), 1u);
    EXPECT_EQ(fileCalls[0].path, "C:\\models\\tank.uvk");
    EXPECT_EQ(fileCalls[0].bytes, (std::vector<uint8_t>{'U', 'V', 'K'}));
    EXPECT_FALSE(fileCalls[0].silent);
}

TEST_F(RootSave, Failures) {
    auto root = test::make<RootNode>();
    // An unsupported version fails before any file is touched.
    EXPECT_EQ(messageOf(*root, "C:\\a.uvk", 11), "Unsupported version 11");
    EXPECT_TRUE(fileCalls.empty());

    // The writer has already run when the write to a '/' path fails, so written is set and one
    // file call is recorded.
    EXPECT_EQ(messageOf(*root, "/vfs/a.uvk", 10), "Can't write to file /vfs/a.uvk");
    EXPECT_EQ(FakeWriter::written, root.get());
    EXPECT_EQ(fileCalls.size(), 1u);

    // A throwing writer stops save before writeFile, so the count stays at the one call from the
    // case above.
    FakeWriter::fail = true;
    EXPECT_EQ(messageOf(*root, "C:\\a.uvk", 10), "Material not found.");
    EXPECT_EQ(fileCalls.size(), 1u);
}

// With the default services in place, the same two cases fail with the same messages as with the
// fakes.
TEST(RootSaveDefaultServices, RefuseOtherVersionsAndVirtualPaths) {
    auto root = test::make<RootNode>();
    for (auto [path, version, message] : {std::tuple{"C:\\a.uvk", 11, "Unsupported version 11"},
                                          std::tuple{"/vfs/a.uvk", 10, "Can't write to file /vfs/a.uvk"}}) {
        try {
            root->save(path, static_cast<uint16_t>(version));
            // Reached only if save returned without throwing.
            ADD_FAILURE() << path;
        } catch (const kx::ExtException& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

}  // namespace
