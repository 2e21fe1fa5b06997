/*
 * Checks that `rescaleAnimationKeys` multiplies every key time by the factor. This covers
 * position, rotation and both lists of scale keys on an argument animation node, the position keys
 * of an animated bone under it, and the ranges of a visibility node elsewhere in the tree.
 * Argument numbers and key values must stay as they were. With factor 2, the times 0, 10, 20
 * become 0, 20, 40 and the range (5, 15) becomes (10, 30).
 */
#include <gtest/gtest.h>

#include "model_builders.h"
#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"
#include "utils/key_rescaling.h"

namespace {

using Node = model::ArgAnimationNode;

TEST(RescaleAnimationKeys, TimesAndRangesScaleValuesStay) {
    test::ModelBuilder model;
    auto group = model.child(model.top, test::make<model::Node>());
    // `child` returns a `Ref<Node>`, so it is cast back to the animation type to reach the channel
    // fields.
    auto animation = model::Ref<Node>(static_cast<Node*>(
        model.child(group, test::make<Node>()).get()));
    animation->positionChannels = {{3, {{0.0, {1, 2, 3}}, {10.0, {4, 5, 6}}, {20.0, {7, 8, 9}}}}};
    animation->rotationChannels = {{4, {{1.0, osg::Quat(0, 0, 0, 1)}}}};
    // A scale channel holds orientation keys and then scale keys. Both lists must be rescaled: 2
    // becomes 4, and 3 and 4 become 6 and 8.
    animation->scaleChannels = {{5, {{2.0, osg::Quat()}}, {{3.0, {1, 1, 1}}, {4.0, {2, 2, 2}}}}};
    auto bone = test::make<model::ArgAnimatedBone>();
    bone->positionChannels = {{6, {{0.5, {0, 0, 0}}}}};
    model.child(animation, bone);
    auto visibility = test::make<model::ArgVisibilityNode>();
    // The range (-1, 0) checks that both ends are scaled: -1 becomes -2 and 0 stays 0.
    visibility->getEntries() = {{7, {{5.0, 15.0}, {-1.0, 0.0}}}};
    model.child(group, visibility);

    model::rescaleAnimationKeys(model.root.get(), 2.0);

    const auto& position = animation->positionChannels[0];
    EXPECT_EQ(position.argument, 3u);
    ASSERT_EQ(position.keys.size(), 3u);
    EXPECT_EQ(position.keys[0].time, 0.0);
    EXPECT_EQ(position.keys[1].time, 20.0);
    EXPECT_EQ(position.keys[2].time, 40.0);
    EXPECT_EQ(position.keys[2].value, osg::Vec3d(7, 8, 9));
    EXPECT_EQ(animation->rotationChannels[0].keys[0].time, 2.0);
    EXPECT_EQ(animation->scaleChannels[0].orientationKeys[0].time, 4.0);
    EXPECT_EQ(animation->scaleChannels[0].scaleKeys[0].time, 6.0);
    EXPECT_EQ(animation->scaleChannels[0].scaleKeys[1].time, 8.0);
    EXPECT_EQ(animation->scaleChannels[0].scaleKeys[1].value, osg::Vec3d(2, 2, 2));
    EXPECT_EQ(bone->positionChannels[0].keys[0].time, 1.0);
    const auto& ranges = visibility->getEntries()[0].ranges;
    EXPECT_EQ(ranges[0].from, 10.0);
    EXPECT_EQ(ranges[0].to, 30.0);
    EXPECT_EQ(ranges[1].from, -2.0);
    EXPECT_EQ(ranges[1].to, 0.0);
}

}  // namespace
