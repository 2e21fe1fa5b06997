/*
 * Tests argument-driven animation. It covers how key sampling clamps and interpolates, how
 * position, rotation and scale channels build a node's local matrix, and the order in which those
 * transforms combine. It also checks which arguments evaluation asks for, the stored type chosen
 * from the channels present, argument reporting, deep copies and the bone subclass. A recording
 * IModelArguments supplies values per argument and logs each query, so tests can check both the
 * results and the sequence of requests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"
#include "test_nodes.h"

namespace {

using model::ArgAnimationNode;

// Returns 0 for any argument without a value and logs every request in order. asked is mutable
// because the interface method is const.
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

constexpr double kEps = 1e-9;

// Compares each component with an absolute tolerance, since matrix products add rounding error.
void expectNear(const osg::Vec3d& actual, const osg::Vec3d& expected, double eps = kEps) {
    EXPECT_NEAR(actual.x(), expected.x(), eps);
    EXPECT_NEAR(actual.y(), expected.y(), eps);
    EXPECT_NEAR(actual.z(), expected.z(), eps);
}

// Starts from the identity so the result is the node's local matrix alone. The last matrix-order
// test shows that calcLocalMatrix combines its result with whatever out already holds.
osg::Matrixd localOf(const ArgAnimationNode& node, const model::IModelArguments& arguments) {
    osg::Matrixd m;
    node.calcLocalMatrix(arguments, m);
    return m;
}

// A 90-degree turn about z, which maps x to y.
const osg::Quat kQuarterZ(osg::PI_2, osg::Vec3d(0, 0, 1));

TEST(SampleKeys, VectorKeysClampAndInterpolate) {
    const kx::vector<ArgAnimationNode::VectorKey> keys = {
        {0.0, osg::Vec3d(0, 0, 0)}, {1.0, osg::Vec3d(10, 0, 0)}, {3.0, osg::Vec3d(10, 20, 0)}};
    // Arguments before the first key or after the last clamp to the end values. Between keys the
    // value is linear: 0.25 lies a quarter of the way from 0 to 10, giving 2.5, and 2.0 lies
    // halfway from (10,0,0) to (10,20,0), giving (10,10,0).
    const std::pair<double, osg::Vec3d> cases[] = {
        {-1.0, {0, 0, 0}}, {0.0, {0, 0, 0}},   {0.25, {2.5, 0, 0}}, {1.0, {10, 0, 0}},
        {2.0, {10, 10, 0}}, {3.0, {10, 20, 0}}, {7.0, {10, 20, 0}},
    };
    for (const auto& [t, expected] : cases) {
        // Prefilled with 9s, so a sample that failed to write the output would show.
        osg::Vec3d out(9, 9, 9);
        EXPECT_TRUE(model::sampleVectorKeys(keys, t, out)) << t;
        expectNear(out, expected);
    }
    osg::Vec3d untouched(9, 9, 9);
    // With no keys the sampler reports false and leaves the output as it was.
    EXPECT_FALSE(model::sampleVectorKeys({}, 0.5, untouched));
    EXPECT_EQ(untouched, osg::Vec3d(9, 9, 9));
}

// 37 keys make the search cross many intervals. Midway between keys i and i+1, x is the mean of i²
// and (i+1)²; for example, i = 2 gives (4 + 9) / 2 = 6.5.
TEST(SampleKeys, ManyKeysFindTheRightPair) {
    kx::vector<ArgAnimationNode::VectorKey> keys;
    for (int i = 0; i < 37; ++i)
        keys.push_back({double(i), osg::Vec3d(i * i, 0, 0)});
    for (int i = 0; i < 36; ++i) {
        osg::Vec3d out;
        model::sampleVectorKeys(keys, i + 0.5, out);
        EXPECT_NEAR(out.x(), (i * i + (i + 1) * (i + 1)) / 2.0, kEps) << i;
    }
}

// NaN compares false with every key time. The test only requires that a value comes back, and with
// a single key that value is the key itself.
TEST(SampleKeys, NaNArgumentEndsWithAValue) {
    const kx::vector<ArgAnimationNode::VectorKey> keys = {
        {0.0, osg::Vec3d(0, 0, 0)}, {1.0, osg::Vec3d(1, 0, 0)}, {2.0, osg::Vec3d(2, 0, 0)}};
    osg::Vec3d out;
    EXPECT_TRUE(model::sampleVectorKeys(keys, std::numeric_limits<double>::quiet_NaN(), out));
    osg::Quat q;
    const kx::vector<ArgAnimationNode::RotationKey> one = {{0.0, kQuarterZ}};
    EXPECT_TRUE(model::sampleRotationKeys(one, std::numeric_limits<double>::quiet_NaN(), q));
    EXPECT_EQ(q, kQuarterZ);
}

TEST(SampleKeys, RotationKeysSlerpAlongTheShorterArc) {
    const kx::vector<ArgAnimationNode::RotationKey> keys = {{0.0, osg::Quat()}, {1.0, kQuarterZ}};
    osg::Quat q;
    // Halfway between the identity and a quarter turn is an eighth turn, 45 degrees about z.
    ASSERT_TRUE(model::sampleRotationKeys(keys, 0.5, q));
    const osg::Quat eighth(osg::PI_4, osg::Vec3d(0, 0, 1));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(q[i], eighth[i], kEps);

    // The same end rotation with the opposite sign: still 45 degrees, not the long way round.
    const kx::vector<ArgAnimationNode::RotationKey> negated = {{0.0, osg::Quat()}, {1.0, -kQuarterZ}};
    ASSERT_TRUE(model::sampleRotationKeys(negated, 0.5, q));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(q[i], eighth[i], kEps);

    // Clamped samples return the key's quaternion unchanged.
    const osg::Quat unnormalised(0, 0, 2, 0);
    const kx::vector<ArgAnimationNode::RotationKey> clamped = {{0.0, unnormalised}, {1.0, osg::Quat()}};
    ASSERT_TRUE(model::sampleRotationKeys(clamped, -5.0, q));
    EXPECT_EQ(q, unnormalised);
    EXPECT_FALSE(model::sampleRotationKeys({}, 0.5, q));
}

// Channels whose key lists are empty count as having no keys, and no keys gives the identity
// whatever the argument.
TEST(ArgAnimation, NodesWithoutKeysEvaluateToTheIdentity) {
    auto node = test::make<ArgAnimationNode>();
    Arguments arguments;
    arguments.values[1] = 0.7f;
    EXPECT_TRUE(localOf(*node, arguments).isIdentity());
    EXPECT_TRUE(node->hasNoKeys());

    node->getPositionChannels().push_back({1, {}});
    node->getRotationChannels().push_back({1, {}});
    node->getScaleChannels().push_back({1, {}, {}});
    EXPECT_TRUE(localOf(*node, arguments).isIdentity());
    EXPECT_TRUE(node->hasNoKeys());

    node->getScaleChannels()[0].orientationKeys.push_back({0.0, osg::Quat()});
    EXPECT_FALSE(node->hasNoKeys());
    // Orientation keys without scale keys still contribute nothing.
    EXPECT_TRUE(localOf(*node, arguments).isIdentity());
}

TEST(ArgAnimation, PositionChannelsAddToTheBasePosition) {
    auto node = test::make<ArgAnimationNode>();
    node->getPositionChannels().push_back({1, {{0.0, {0, 0, 0}}, {1.0, {10, 0, 0}}}});
    Arguments arguments;
    // 0.25 interpolates to 2.5; -1 and 2 lie outside the key times and clamp to 0 and 10.
    const std::pair<float, double> cases[] = {{0.25f, 2.5}, {-1.0f, 0.0}, {2.0f, 10.0}};
    for (const auto& [value, x] : cases) {
        arguments.values[1] = value;
        expectNear(localOf(*node, arguments).getTrans(), {x, 0, 0});
    }

    node->position.set(0, 0, 1);
    node->getPositionChannels().push_back({2, {{0.0, {0, 0, 0}}, {1.0, {0, 4, 0}}}});
    arguments.values[1] = 0.5f;
    arguments.values[2] = 0.5f;
    // Channel 1 at 0.5 adds (5,0,0), channel 2 at 0.5 adds (0,2,0) and the base position adds
    // (0,0,1).
    expectNear(localOf(*node, arguments).getTrans(), {5, 2, 1});
    EXPECT_FALSE(node->hasNoKeys());
}

TEST(ArgAnimation, RotationAndScaleChannels) {
    auto rotating = test::make<ArgAnimationNode>();
    rotating->getRotationChannels().push_back({4, {{0.0, osg::Quat()}, {1.0, kQuarterZ}}});
    Arguments arguments;
    arguments.values[4] = 0.5f;
    const osg::Vec3d turned = osg::Vec3d(1, 0, 0) * localOf(*rotating, arguments);
    // Half of a quarter turn is 45 degrees, which takes (1,0,0) to (√0.5, √0.5, 0).
    expectNear(turned, {std::sqrt(0.5), std::sqrt(0.5), 0});

    auto scaling = test::make<ArgAnimationNode>();
    scaling->getScaleChannels().push_back({6, {{0.0, osg::Quat()}}, {{0.0, {1, 1, 1}}, {1.0, {3, 1, 1}}}});
    arguments.values[6] = 0.5f;
    // At 0.5 the scale keys interpolate halfway from (1,1,1) to (3,1,1), giving (2,1,1).
    expectNear(osg::Vec3d(1, 1, 1) * localOf(*scaling, arguments), {2, 1, 1});

    // An oriented scale stretches along the rotated axis: x scaled in a frame turned 90 degrees about z
    // stretches y.
    scaling->getScaleChannels()[0].orientationKeys = {{0.0, kQuarterZ}};
    expectNear(osg::Vec3d(1, 1, 1) * localOf(*scaling, arguments), {1, 2, 1});
}

TEST(ArgAnimation, LocalMatrixOrderIsScaleRotateTranslateThenMatrix) {
    auto node = test::make<ArgAnimationNode>();
    node->scale.set(2, 2, 2);
    node->rotation = kQuarterZ;
    node->position.set(0, 0, 5);
    node->matrix = osg::Matrixd::translate(100, 0, 0);
    model::DummyArguments arguments;
    // (1,0,0) scaled to (2,0,0), turned to (0,2,0), moved by (0,0,5), then by the matrix.
    expectNear(osg::Vec3d(1, 0, 0) * localOf(*node, arguments), {100, 2, 5});

    // out is applied first: (0,0,-5), scaled to (0,0,-10), moved to (0,0,-5), then by the matrix.
    osg::Matrixd out = osg::Matrixd::translate(0, 0, -5);
    node->calcLocalMatrix(arguments, out);
    expectNear(osg::Vec3d(0, 0, 0) * out, {100, 0, -5});
}

TEST(ArgAnimation, EvaluationAsksEveryChannelsArgument) {
    auto node = test::make<ArgAnimationNode>();
    node->getPositionChannels().push_back({1, {{0.0, {0, 0, 0}}}});
    node->getRotationChannels().push_back({2, {{0.0, osg::Quat()}}});
    node->getScaleChannels().push_back({3, {}, {{0.0, {1, 1, 1}}}});
    Arguments arguments;
    localOf(*node, arguments);
    // Position, rotation and scale channels are asked in that order, and the scale channel's
    // argument is asked twice.
    EXPECT_EQ(arguments.asked, (std::vector<uint32_t>{1, 2, 3, 3}));
}

TEST(ArgAnimation, WorldMatrixUsesTheLocalMatrixForTheArguments) {
    test::TreeGuard guard;
    auto top = guard.keep(test::make<model::TransformNode>(osg::Matrixd::translate(0, 10, 0)));
    auto animated = test::make<ArgAnimationNode>();
    animated->getPositionChannels().push_back({1, {{0.0, {0, 0, 0}}, {1.0, {4, 0, 0}}}});
    top->insert(animated, nullptr);
    Arguments arguments;
    arguments.values[1] = 0.5f;
    osg::Matrixd world;
    animated->accumulateMatrix(arguments, world);
    // The channel at 0.5 gives x = 2, which is added to the parent's translation (0,10,0).
    expectNear(world.getTrans(), {2, 10, 0});
    // DummyArguments samples at 0.
    osg::Matrixd atZero;
    animated->accumulateMatrix(model::DummyArguments(), atZero);
    expectNear(atZero.getTrans(), {0, 10, 0});
}

TEST(ArgAnimation, StoredTypeFollowsTheChannelsPresent) {
    struct Case {
        bool p, r, s;
        uint32_t stored;
    };
    // Position alone stores 4, rotation alone stores 2, and scale alone or no channels stores 3.
    // Every other combination stores 1, while getType stays 1 in every case.
    const Case cases[] = {
        {true, true, false, 1},  {true, true, true, 1},  {true, false, false, 4}, {true, false, true, 1},
        {false, true, false, 2}, {false, true, true, 1}, {false, false, false, 3}, {false, false, true, 3},
    };
    for (const Case& c : cases) {
        auto node = test::make<ArgAnimationNode>();
        if (c.p)
            node->getPositionChannels().push_back({});
        if (c.r)
            node->getRotationChannels().push_back({});
        if (c.s)
            node->getScaleChannels().push_back({});
        EXPECT_EQ(node->getStoredType(), c.stored) << c.p << c.r << c.s;
        EXPECT_EQ(node->getType(), 1u);
    }
    auto bone = test::make<model::ArgAnimatedBone>();
    bone->getPositionChannels().push_back({});
    // The bone stores type 0 even when it has a position channel.
    EXPECT_EQ(bone->getStoredType(), 0u);
}

TEST(ArgAnimation, ForEachArgumentReportsPropertiesThenChannels) {
    auto node = test::make<ArgAnimationNode>();
    auto property = test::make<model::ArgumentProperty>();
    property->argument = 5;
    node->getProperties().push_back(property);
    node->getPositionChannels().push_back({2, {}});
    node->getRotationChannels().push_back({model::kNoArgument, {}});
    node->getScaleChannels().push_back({2, {}, {}});
    std::vector<uint32_t> reported;
    node->forEachArgument([&](uint32_t a) { reported.push_back(a); });
    // The property's argument comes first. The kNoArgument channel is skipped, and argument 2 is
    // reported once for each of the two channels that use it.
    EXPECT_EQ(reported, (std::vector<uint32_t>{5, 2, 2}));
}

TEST(ArgAnimation, CopiesAreDeepAndSelfAssignmentChangesNothing) {
    auto node = test::make<ArgAnimationNode>();
    node->getPositionChannels().push_back({1, {{0.0, {1, 2, 3}}}});
    node->setName("n");
    model::Ref<model::INode> copy = node->clone();
    auto& copied = static_cast<ArgAnimationNode&>(*copy);
    // Changing the original after cloning leaves the copy's key as it was, so the keys were
    // copied, not shared.
    node->getPositionChannels()[0].keys[0].value.set(0, 0, 0);
    EXPECT_EQ(copied.getPositionChannels()[0].keys[0].value, osg::Vec3d(1, 2, 3));

    ArgAnimationNode& self = *node;
    // Assigning the node to itself must keep its channels and its name.
    self = *node;
    EXPECT_EQ(node->getPositionChannels().size(), 1u);
    EXPECT_STREQ(node->getName(), "n");

    // Setting channels from a reference to the node's own vector must not lose them.
    node->setPositionChannels(node->getPositionChannels());
    EXPECT_EQ(node->getPositionChannels().size(), 1u);
    node->setRotationChannels({{3, {{0.0, kQuarterZ}}}});
    EXPECT_EQ(node->getRotationChannels()[0].argument, 3u);
    node->setScaleChannels({});
    EXPECT_TRUE(node->getScaleChannels().empty());
}

TEST(ArgAnimatedBone, LocalMatrixIsTheIdentityAndClonesKeepTheClass) {
    auto bone = test::make<model::ArgAnimatedBone>();
    bone->matrix = osg::Matrixd::translate(1, 0, 0);
    // The bone's local matrix is the identity even with matrix set, yet clone still copies that
    // field and the inverse bind matrix.
    EXPECT_TRUE(bone->getLocalMatrix().isIdentity());
    osg::Matrixd inverse = osg::Matrixd::scale(3, 3, 3);
    bone->setInverseBindMatrix(inverse);
    model::Ref<model::INode> copy = bone->clone();
    ASSERT_EQ(copy->getType(), 0u);
    auto& copied = dynamic_cast<model::ArgAnimatedBone&>(*copy);
    EXPECT_EQ(copied.getInverseBindMatrix(), inverse);
    EXPECT_EQ(copied.matrix, bone->matrix);
}

}  // namespace
