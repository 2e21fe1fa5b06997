/*
 * Checks the shared behaviour of model::BaseNode through OneSlotNode, a minimal subclass whose one
 * control slot stores whatever node it is given, whatever the index. The first test pins the
 * defaults, the name and version setters, a null name reading back as empty, and applyTransform
 * answering false. The second checks which properties forEachArgument reports.
 */
#include <gtest/gtest.h>

#include <vector>

#include "nodes/base_node.h"
#include "nodes/node.h"
#include "test_nodes.h"

namespace {

// The smallest attached node: one control slot, the slot index ignored.
class OneSlotNode final : public model::BaseNode {
public:
    std::uint32_t getType() const override { return model::NodeType::Connector; }
    void accept(model::INodeVisitor&) override {}
    void accept(model::INodeVisitor&) const override {}
    std::uint64_t getNumControlNodes() const override { return 1; }
    model::Ref<model::Node> getControlNode(std::uint64_t) const override { return control; }
    void setControlNode(std::uint64_t, model::Ref<model::Node> node) override { control = node; }
    model::Ref<model::Node> control;
};

TEST(BaseNode, NameVersionAndPropertiesAreItsOwn) {
    OneSlotNode node;
    EXPECT_STREQ(node.getName(), "");
    EXPECT_EQ(node.getVersion(), 0u);
    EXPECT_EQ(node.root, nullptr);
    node.setName("connector");
    node.setVersion(3);
    EXPECT_STREQ(node.getName(), "connector");
    EXPECT_EQ(node.getVersion(), 3u);
    // The version is a field, never a property.
    EXPECT_TRUE(node.getProperties().empty());
    // A null name is accepted and reads back as the empty string, not as a null pointer.
    node.setName(nullptr);
    EXPECT_STREQ(node.getName(), "");
    // OneSlotNode adds no transform handling of its own, so the inherited applyTransform reports
    // false for slot 0.
    EXPECT_FALSE(node.applyTransform(0, osg::Matrixd::translate(1, 0, 0)));
}

TEST(BaseNode, ForEachArgumentReportsAnimatedPropertiesOnly) {
    OneSlotNode node;
    auto animated = test::make<model::AnimatedFloatProperty>();
    animated->argument = 4;
    auto none = test::make<model::AnimatedFloatProperty>();
    // Only `animated` has its argument set, so the plain float property and the animated property
    // left at its default must produce no callback.
    node.getProperties() = {test::make<model::FloatProperty>("s", 1.0f), animated, none};
    std::vector<uint32_t> reported;
    node.forEachArgument([&](uint32_t a) { reported.push_back(a); });
    EXPECT_EQ(reported, (std::vector<uint32_t>{4}));
}

}  // namespace
