/*
 * Tests argument-based visibility. An entry hides its node unless its argument falls in one of its
 * ranges. The check climbs to ancestors and stops at the first entry that hides. Nodes also report
 * their arguments and clone their entries. A recording IModelArguments returns 0 for unset
 * arguments and logs each query, so tests can see which arguments were consulted.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"
#include "test_nodes.h"

namespace {

using model::ArgVisibilityNode;

class Arguments final : public model::IModelArguments {
public:
    float getArgumentValue(uint32_t argument) const override {
        asked.push_back(argument);
        const auto it = values.find(argument);
        return it == values.end() ? 0.0f : it->second;
    }
    std::map<uint32_t, float> values;
    mutable std::vector<uint32_t> asked;
};

model::Ref<ArgVisibilityNode> visibility(kx::vector<ArgVisibilityNode::Entry> entries) {
    return test::make<ArgVisibilityNode>(entries);
}

// Starts visible, so the result is true only when nothing on the node or above it hides it.
bool visibleAt(const model::Node& node, const Arguments& arguments) {
    bool visible = true;
    node.checkVisibility(arguments, nullptr, visible);
    return visible;
}

TEST(ArgVisibility, RangesAreHalfOpen) {
    auto node = visibility({{3, {{0.0, 0.5}, {0.7, 1.0}}}});
    Arguments arguments;
    // The ranges are [0, 0.5) and [0.7, 1.0). 0 and 0.75 fall inside them, 0.5 and 1.0 sit on
    // upper bounds, and 0.6 falls between the two ranges.
    const std::pair<float, bool> cases[] = {{0.0f, true}, {0.75f, true}, {0.5f, false}, {0.6f, false}, {1.0f, false}};
    for (const auto& [value, visible] : cases) {
        arguments.values[3] = value;
        EXPECT_EQ(visibleAt(*node, arguments), visible) << value;
    }
}

TEST(ArgVisibility, ValuesAreComparedAfterWideningFromFloat) {
    Arguments arguments;
    arguments.values[1] = 0.1f;
    // 0.1f widened is slightly above 0.1.
    EXPECT_TRUE(visibleAt(*visibility({{1, {{0.1, 0.2}}}}), arguments));
    EXPECT_FALSE(visibleAt(*visibility({{1, {{0.0, 0.1}}}}), arguments));
    // 0.7f widened is slightly below 0.7.
    arguments.values[1] = 0.7f;
    EXPECT_FALSE(visibleAt(*visibility({{1, {{0.7, 1.0}}}}), arguments));
}

TEST(ArgVisibility, EntryWithoutRangesHidesAndNodeWithoutEntriesPassesUp) {
    Arguments arguments;
    // An entry with no ranges can never match, so it hides. A node with no entries leaves the
    // decision to its ancestors.
    EXPECT_FALSE(visibleAt(*visibility({{1, {}}}), arguments));
    EXPECT_TRUE(visibleAt(*visibility({}), arguments));

    test::TreeGuard guard;
    auto hiding = guard.keep(visibility({{2, {{5.0, 6.0}}}}));
    auto passing = hiding->insert(visibility({}), nullptr);
    auto leaf = passing->insert(test::make<model::Node>(), nullptr);
    // Neither the leaf nor the middle node has entries, so the top node decides: argument 2 is 0,
    // which is outside [5, 6).
    EXPECT_FALSE(visibleAt(*leaf, arguments));
    arguments.values[2] = 5.5f;
    EXPECT_TRUE(visibleAt(*leaf, arguments));
}

TEST(ArgVisibility, FirstHidingEntryEndsTheCheck) {
    test::TreeGuard guard;
    auto parent = guard.keep(visibility({{9, {{0.0, 1.0}}}}));
    auto node = parent->insert(visibility({{1, {{5.0, 6.0}}}, {2, {{0.0, 1.0}}}}), nullptr);
    Arguments arguments;
    EXPECT_FALSE(visibleAt(*node, arguments));
    // Argument 1 is 0, outside [5, 6), so the check stops there: argument 2 and the parent's
    // argument 9 are never asked.
    EXPECT_EQ(arguments.asked, (std::vector<uint32_t>{1}));

    // Hidden already: nothing above is asked.
    Arguments again;
    bool visible = false;
    auto leaf = node->insert(test::make<model::Node>(), nullptr);
    leaf->checkVisibility(again, nullptr, visible);
    EXPECT_FALSE(visible);
    EXPECT_TRUE(again.asked.empty());
}

TEST(ArgVisibility, EmptinessAndOtherOperations) {
    // A node counts as empty when none of its entries has a range.
    EXPECT_TRUE(visibility({})->isEmpty());
    EXPECT_TRUE(visibility({{1, {}}, {2, {}}})->isEmpty());
    EXPECT_FALSE(visibility({{1, {}}, {2, {{0.0, 1.0}}}})->isEmpty());

    auto node = visibility({{4, {}}, {model::kNoArgument, {}}, {6, {}}});
    auto property = test::make<model::ArgumentProperty>();
    property->argument = 1;
    node->getProperties().push_back(property);
    std::vector<uint32_t> reported;
    node->forEachArgument([&](uint32_t a) { reported.push_back(a); });
    // The property's argument comes first, then the entries in order, with kNoArgument skipped.
    EXPECT_EQ(reported, (std::vector<uint32_t>{1, 4, 6}));

    model::Ref<model::INode> copy = node->clone();
    node->getEntries()[0].ranges.push_back({0.0, 1.0});
    const auto& copied = static_cast<ArgVisibilityNode&>(*copy).getEntries();
    ASSERT_EQ(copied.size(), 3u);
    EXPECT_TRUE(copied[0].ranges.empty());
}

TEST(ArgumentsList, CollectsEveryArgumentOfTheTreeOnce) {
    test::TreeGuard guard;
    auto top = guard.keep(test::make<model::Node>());
    EXPECT_TRUE(model::getArgumentsList(top.get()).empty());

    auto holder = top->insert(test::make<model::Node>(), nullptr);
    auto animated = test::make<model::AnimatedFloatProperty>();
    animated->argument = 3;
    holder->getProperties().push_back(animated);
    auto node = test::make<model::ArgAnimationNode>();
    node->getPositionChannels().push_back({3, {}});
    node->getRotationChannels().push_back({4, {}});
    holder->insert(node, nullptr);
    top->insert(visibility({{8, {}}}), nullptr);

    const auto arguments = model::getArgumentsList(top.get());
    // Argument 3 is used by both the property and the channel but appears once. Collecting from
    // node gives only that node's own arguments.
    EXPECT_EQ(arguments, (kx::unordered_set<uint32_t>{3, 4, 8}));
    EXPECT_EQ(model::getArgumentsList(node.get()), (kx::unordered_set<uint32_t>{3, 4}));
}

}  // namespace
