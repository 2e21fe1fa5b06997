#include <gtest/gtest.h>

#include <osg/Vec2f>
#include <osg/Vec3d>

#include "animation/key_reduction.h"
#include "properties.h"

namespace {

using VectorKey = model::ArgAnimationNode::VectorKey;
using RotationKey = model::ArgAnimationNode::RotationKey;
using FloatKey = model::AnimatedFloatProperty::Key;
using Vec2Key = model::AnimatedVec2fProperty::Key;

std::vector<double> timesOf(const auto& keys) {
    std::vector<double> times;
    for (const auto& key : keys)
        times.push_back(key.time);
    return times;
}

struct VectorCase {
    const char* name;
    kx::vector<VectorKey> keys;
    std::vector<double> keptTimes;
};

TEST(ReduceKeysTest, VectorTracksKeepOnlyWhatInterpolationMisses) {
    const VectorCase cases[] = {
        {"straight line", {{0, {0, 0, 0}}, {1, {1, 1, 1}}, {2, {2, 2, 2}}}, {0, 2}},
        {"bend", {{0, {0, 0, 0}}, {1, {5, 5, 5}}, {2, {2, 2, 2}}}, {0, 1, 2}},
        {"one component bends", {{0, {0, 0, 0}}, {1, {1, 1.01, 1}}, {2, {2, 2, 2}}}, {0, 1, 2}},
        {"within tolerance", {{0, {0, 0, 0}}, {1, {1, 1.00005, 1}}, {2, {2, 2, 2}}}, {0, 2}},
        {"constant", {{0, {3, 3, 3}}, {1, {3, 3, 3}}, {2, {3, 3, 3}}}, {0}},
        {"returns to the start", {{0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {0, 0, 0}}}, {0, 1, 2}},
        {"one key", {{4, {1, 2, 3}}}, {4}},
        {"empty", {}, {}},
    };
    for (const VectorCase& c : cases)
        EXPECT_EQ(timesOf(reduceKeys(c.keys, 1e-4f)), c.keptTimes) << c.name;
}

TEST(ReduceKeysTest, FloatToleranceIsInclusiveAndWidenedFromFloat) {
    const kx::vector<FloatKey> keys = {{0, 0}, {1, 1.0005f}, {2, 2}};
    EXPECT_EQ(reduceKeys(keys, 0.001f).size(), 2u);
    EXPECT_EQ(reduceKeys(keys, 1e-4f).size(), 3u);
}

TEST(ReduceKeysTest, EqualRotationsReduceToOneKey) {
    const osg::Quat q(0.1, 0.2, 0.3, 0.927);
    const kx::vector<RotationKey> same = {{0, q}, {1, q}, {2, q}, {3, q}};
    EXPECT_EQ(timesOf(reduceKeys(same, 1e-4f)), (std::vector<double>{0}));

    const osg::Quat turn(osg::PI_2, osg::Vec3d(0, 0, 1));
    const kx::vector<RotationKey> turning = {{0, osg::Quat()}, {1, turn}, {2, osg::Quat()}};
    EXPECT_EQ(reduceKeys(turning, 1e-4f).size(), 3u);
}

TEST(SortAndReduceKeysTest, SortsByTimeThenReduces) {
    const kx::vector<Vec2Key> keys = {{2, {2, 2}}, {0, {0, 0}}, {1, {1, 1}}};
    kx::vector<Vec2Key> out;
    sortAndReduceKeys(out, keys, 0.001f, false);
    EXPECT_EQ(timesOf(out), (std::vector<double>{0, 1, 2}));
    sortAndReduceKeys(out, keys, 0.001f, true);
    EXPECT_EQ(timesOf(out), (std::vector<double>{0, 2}));
    // In place.
    kx::vector<Vec2Key> same = keys;
    sortAndReduceKeys(same, same, 0.001f, true);
    EXPECT_EQ(timesOf(same), (std::vector<double>{0, 2}));
    EXPECT_EQ(same[1].value, osg::Vec2f(2, 2));
}

}  // namespace
