/*
 * Checks sampleFloatKeys, which reads a float track at a time t. Outside the track it clamps to
 * the first or last key, and inside it blends linearly between the two neighbouring keys. On an
 * empty track it returns false and leaves the output untouched, and its blend is exact enough that
 * even fractions and flat spans come back unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "animation/sample_float_keys.h"

namespace {

using FloatKey = model::AnimatedFloatProperty::Key;

// One table row: the keys, the time sampled and the value expected, with a name printed on
// failure.
struct SampleCase {
    const char* name;
    kx::vector<FloatKey> keys;
    double t;
    float expected;
};

TEST(SampleFloatKeysTest, ClampsOutsideAndInterpolatesBetweenNeighbours) {
    const kx::vector<FloatKey> ramp = {{0.0, 0.0f}, {1.0, 10.0f}, {2.0, 30.0f}, {4.0, -10.0f}};
    // Worked spans of ramp: t = 0.25 is a quarter of the way from 0 to 10, giving 2.5; t = 1.5 is
    // halfway from 10 to 30, giving 20; t = 3.0 is halfway from 30 down to -10 over the span 2..4,
    // giving 10.
    const SampleCase cases[] = {
        {"one key, before", {{2.0, 7.0f}}, 1.0, 7.0f},
        {"one key, after", {{2.0, 7.0f}}, 3.0, 7.0f},
        {"before the first key", ramp, -5.0, 0.0f},
        {"at the first key", ramp, 0.0, 0.0f},
        {"after the last key", ramp, 9.0, -10.0f},
        {"at the last key", ramp, 4.0, -10.0f},
        {"inside the first span", ramp, 0.25, 2.5f},
        {"at an inner key", ramp, 1.0, 10.0f},
        {"inside a middle span", ramp, 1.5, 20.0f},
        {"inside the last span", ramp, 3.0, 10.0f},
        // Two keys at one time make a step; sampling at the step takes the later key and never divides by zero.
        {"step, before", {{0.0, 0.0f}, {1.0, 0.0f}, {1.0, 5.0f}, {2.0, 5.0f}}, 0.5, 0.0f},
        {"step, at", {{0.0, 0.0f}, {1.0, 0.0f}, {1.0, 5.0f}, {2.0, 5.0f}}, 1.0, 5.0f},
        {"step, after", {{0.0, 0.0f}, {1.0, 0.0f}, {1.0, 5.0f}, {2.0, 5.0f}}, 1.5, 5.0f},
        {"NaN time takes the first key", ramp, std::numeric_limits<double>::quiet_NaN(), 0.0f},
    };
    for (const SampleCase& c : cases) {
        // Seeded with a value no row expects, so a call that returns true without writing fails
        // the value check.
        float out = -1234.0f;
        ASSERT_TRUE(sampleFloatKeys(c.keys, c.t, out)) << c.name;
        EXPECT_FLOAT_EQ(out, c.expected) << c.name;
    }
}

TEST(SampleFloatKeysTest, EmptyTrackGivesNoValueAndLeavesTheOutputAlone) {
    float out = 42.0f;
    EXPECT_FALSE(sampleFloatKeys({}, 0.5, out));
    EXPECT_EQ(out, 42.0f);
}

TEST(SampleFloatKeysTest, EvenSamplesOfAUnitRampAreTheirFractions) {
    const kx::vector<FloatKey> keys = {{0.0, 0.0f}, {1.0, 1.0f}};
    for (int i = 0; i < 128; ++i) {
        // Each t is i/127, running from 0 up to the last key. With keys 0→0 and 1→1 the result
        // must equal t cast to float bit for bit, hence EXPECT_EQ rather than EXPECT_FLOAT_EQ.
        const double t = i * (1.0 / 127.0);
        float out = -1.0f;
        ASSERT_TRUE(sampleFloatKeys(keys, t, out));
        EXPECT_EQ(out, static_cast<float>(t)) << i;
    }
}

TEST(SampleFloatKeysTest, BlendsInDoubleSoAFlatSpanKeepsItsValue) {
    // Blended in float, 0.1f weighted 0.9 and 0.1 comes back one unit low.
    const kx::vector<FloatKey> keys = {{0.0, 0.1f}, {1.0, 0.1f}};
    for (double t : {0.1, 0.9}) {
        float out = 0.0f;
        ASSERT_TRUE(sampleFloatKeys(keys, t, out));
        EXPECT_EQ(out, 0.1f) << t;
    }
}

}  // namespace
