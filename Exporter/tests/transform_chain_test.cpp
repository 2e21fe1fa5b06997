#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/utf8.h"
#include "node_type.h"
#include "nodes/arg_animation_node.h"
#include "support/walk_fixture.h"
#include "walk/transform_chain.h"

namespace {

using hoststub::LinearFloatControl;
using hoststub::LinearPositionControl;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class TransformChainTest : public WalkTest {
protected:
    // A host parent scaled by 2 and moved, and under it `name` placed at world (14, 6, 0): (2, 3, 0) relative.
    INode* placedNode(const MSTR& name) {
        INode* hostParent = node(u"base");
        hostParent->SetNodeTM(0, ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(10, 0, 0)));
        INode* n = node(name, hostParent);
        n->SetNodeTM(0, TransMatrix(Point3(14, 6, 0)));
        return n;
    }

    // Rests where placedNode put it.
    static void addKeyedPosition(INode* n) {
        transformOf(n)->SetPositionController(argumentController<PositionKivrelControl>(
            Point3(2, 3, 0),
            {{1, keyed<LinearPositionControl, Point3>({{0, Point3(0, 0, 0)}, {4800, Point3(0, 0, 1)}})}}));
    }

    static void expectNear(const osg::Vec3d& a, const osg::Vec3d& b) {
        EXPECT_NEAR((a - b).length(), 0.0, 1e-9) << a.x() << " " << a.y() << " " << a.z();
    }

    BonesRegistry bones;
    ArgumentReaders arguments;
};

std::vector<model::Node*> childrenOf(const model::Node* n) {
    std::vector<model::Node*> children;
    for (model::Node* c = n->getFirstChild(); c; c = c->getNextSibling())
        children.push_back(c);
    return children;
}

TEST_F(TransformChainTest, PlainNodeBecomesANamedTransformAfterItsSiblings) {
    INode* n = placedNode(u"hull");
    model::Ref<model::Node> sibling = buildTransformChain(bones, parent, node(u"first"), NodeParams(), 0, arguments);
    model::Ref<model::Node> chain = buildTransformChain(bones, parent, n, NodeParams(), 0, arguments);

    EXPECT_THAT(childrenOf(parent.get()), ElementsAre(sibling.get(), chain.get()));
    EXPECT_EQ(chain->getType(), model::NodeType::TransformNode);
    EXPECT_STREQ(chain->getName(), "hull");
    const osg::Matrixd& local = static_cast<model::TransformNode&>(*chain).matrix;
    expectNear(osg::Vec3d(0, 0, 0) * local, osg::Vec3d(2, 3, 0));
    expectNear(osg::Vec3d(1, 0, 0) * local, osg::Vec3d(2.5, 3, 0));
    EXPECT_TRUE(chain->getProperties().empty());
    EXPECT_THAT(exportErrorList(), IsEmpty());
}

struct BoneCase {
    const char* what;
    bool ikBone;
    bool animated;
    std::uint32_t type;
    std::vector<std::string> errors;
};

TEST_F(TransformChainTest, BonesGetBindMatrixPropertiesAndTheirRegistrySlot) {
    const std::vector<BoneCase> cases = {
        {"still bone", false, false, model::NodeType::Bone, {}},
        {"still ik bone is an ordinary bone", true, false, model::NodeType::Bone, {}},
        {"animated bone", false, true, model::NodeType::ArgAnimatedBone, {}},
        {"animated ik bone", true, true, model::NodeType::ArgAnimatedBone,
         {"You can't use type 'ik_bone' with animated bone. Node 'elbow'.\tFile: "}},
    };
    const osg::Matrixd base = UserSettings::instance().getBaseTransform();
    for (const BoneCase& c : cases) {
        SCOPED_TRACE(c.what);
        exportErrorList().clear();
        bones.clear();
        INode* n = placedNode(u"elbow");
        bones.addBone(n);
        if (c.animated)
            addKeyedPosition(n);
        NodeParams params;
        params.type = c.ikBone ? std::uint32_t{NODE_IK_BONE} : 0u;
        model::addProperty(params.properties, model::ClassRegistry::instance().create<model::FloatProperty>("mass", 3.0f));

        model::Ref<model::Node> chain = buildTransformChain(bones, parent, n, params, 0, arguments);
        EXPECT_EQ(chain->getType(), c.type);
        EXPECT_STREQ(chain->getName(), "elbow");
        EXPECT_EQ(chain->getParent(), parent.get());
        EXPECT_EQ(bones.getModelBone(0), chain.get());
        EXPECT_EQ(model::getFloat(chain->getProperties(), "mass", 0), 3.0f);
        if (auto* animation = dynamic_cast<model::ArgAnimationNode*>(chain.get())) {
            EXPECT_EQ(animation->getPositionChannels().size(), 1u);
        }

        // The bind pose takes a point of the exported scene back into the bone's own frame.
        auto* bone = dynamic_cast<model::IBone*>(chain.get());
        ASSERT_NE(bone, nullptr);
        expectNear(osg::Vec3d(14, 6, 0) * base * bone->getInverseBindMatrix(), osg::Vec3d(0, 0, 0));
        expectNear(osg::Vec3d(15, 6, 1) * base * bone->getInverseBindMatrix(), osg::Vec3d(1, 0, 1));

        ASSERT_EQ(exportErrorList().size(), c.errors.size());
        for (std::size_t i = 0; i < c.errors.size(); ++i)
            EXPECT_THAT(exportErrorList()[i], StartsWith(c.errors[i]));
    }
}

TEST_F(TransformChainTest, BoneNamesOf32BytesOrMoreAreReported) {
    struct NameCase {
        std::string name;
        bool reported;
    };
    const std::vector<NameCase> cases = {
        {std::string(31, 'b'), false},
        {std::string(32, 'b'), true},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9",
         true},  // 16 characters, 32 bytes
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        exportErrorList().clear();
        INode* n = node(utf8_to_wide(c.name.c_str()));
        bones.addBone(n);
        model::Ref<model::Node> chain = buildTransformChain(bones, parent, n, NodeParams(), 0, arguments);
        EXPECT_EQ(chain->getType(), model::NodeType::Bone);
        if (!c.reported) {
            EXPECT_THAT(exportErrorList(), IsEmpty());
            continue;
        }
        ASSERT_EQ(exportErrorList().size(), 1u);
        EXPECT_THAT(exportErrorList()[0],
                    StartsWith("Node '" + c.name + "' has tool long name for bone (32 vs. 32)! \tFile: "));
    }
    // Only bones have the limit.
    exportErrorList().clear();
    buildTransformChain(bones, parent, node(utf8_to_wide(std::string(40, 'n').c_str())), NodeParams(), 0, arguments);
    EXPECT_THAT(exportErrorList(), IsEmpty());
}

TEST_F(TransformChainTest, IkBoneTypeOnANonBoneBuildsNothing) {
    INode* n = placedNode(u"stray");
    n->SetVisController(argumentController<VisibilityKivrelControl>(
        1.0f, {{0, keyed<LinearFloatControl, float>({{0, 1.0f}, {4800, 0.0f}})}}));
    NodeParams params;
    params.type = NODE_IK_BONE | NODE_RENDERABLE;
    model::Ref<model::Node> chain = buildTransformChain(bones, parent, n, params, 0, arguments);
    EXPECT_EQ(chain.get(), parent.get());
    EXPECT_THAT(childrenOf(parent.get()), IsEmpty());
    ASSERT_EQ(exportErrorList().size(), 1u);
    EXPECT_THAT(exportErrorList()[0], StartsWith("You should use type 'ik_bone' only in bones. Node 'stray'.\tFile: "));

    // Its children hang from the parent's chain.
    model::Ref<model::Node> child = buildTransformChain(bones, chain, node(u"child", n), NodeParams(), 0, arguments);
    EXPECT_EQ(child->getParent(), parent.get());
}

TEST_F(TransformChainTest, VisibilityNodeComesFirstAndAnimationNodeUnderIt) {
    INode* n = placedNode(u"flap");
    addKeyedPosition(n);
    n->SetVisController(argumentController<VisibilityKivrelControl>(
        1.0f, {{0, keyed<LinearFloatControl, float>({{0, 1.0f}, {4800, 0.0f}})}}));
    model::Ref<model::Node> chain = buildTransformChain(bones, parent, n, NodeParams(), 0, arguments);

    const std::vector<model::Node*> top = childrenOf(parent.get());
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->getType(), model::NodeType::ArgVisibilityNode);
    EXPECT_STREQ(top[0]->getName(), "flap");
    EXPECT_THAT(childrenOf(top[0]), ElementsAre(chain.get()));
    EXPECT_EQ(chain->getType(), model::NodeType::ArgAnimationNode);
    EXPECT_STREQ(chain->getName(), "flap");
    EXPECT_TRUE(chain->getProperties().empty());
}

}  // namespace
