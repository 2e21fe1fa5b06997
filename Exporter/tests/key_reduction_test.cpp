#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include <osg/Vec2f>
#include <osg/Vec3d>

#include "animation/key_reduction.h"
#include "properties.h"

namespace {

using VectorKey = model::ArgAnimationNode::VectorKey;
using RotationKey = model::ArgAnimationNode::RotationKey;
using FloatKey = model::AnimatedFloatProperty::Key;
using Vec2Key = model::AnimatedVec2fProperty::Key;
using Vec3fKey = model::AnimatedVec3fProperty::Key;
using Vec4Key = model::AnimatedVec4fProperty::Key;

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

// The reduction as first written, kept as the plain reference: every kept key inserted into the sorted track
// where it belongs, the track sampled by binary search (rotations through the model's own sampling).
namespace plain {

using key_reduction_detail::component;
using key_reduction_detail::componentCount;

template <class Key>
bool byTime(const Key& a, const Key& b) {
    return a.time < b.time;
}

template <class Key>
std::array<double, 4> sample(const kx::vector<Key>& track, double t) {
    std::array<double, 4> result{};
    const int count = componentCount(decltype(Key::value){});
    if (track.empty())
        return result;
    auto componentsOf = [&](const Key& key) {
        for (int c = 0; c < count; ++c)
            result[c] = component(key.value, c);
        return result;
    };
    if (track.front().time >= t)
        return componentsOf(track.front());
    if (t >= track.back().time)
        return componentsOf(track.back());
    auto after =
        std::upper_bound(track.begin(), track.end(), t, [](double time, const Key& k) { return time < k.time; });
    const Key& b = *after;
    const Key& a = *(after - 1);
    const double f = (t - a.time) / (b.time - a.time);
    for (int c = 0; c < count; ++c)
        result[c] = f * component(b.value, c) + (1 - f) * component(a.value, c);
    return result;
}

std::array<double, 4> sample(const kx::vector<RotationKey>& track, double t) {
    osg::Quat q(0, 0, 0, 0);
    model::sampleRotationKeys(track, t, q);
    return {q.x(), q.y(), q.z(), q.w()};
}

template <class Key>
kx::vector<Key> reduceKeys(const kx::vector<Key>& keys, float tolerance) {
    kx::vector<Key> copy = keys;
    if (copy.size() < 2) {
        std::stable_sort(copy.begin(), copy.end(), byTime<Key>);
        return copy;
    }
    const double e = tolerance;
    const int count = componentCount(decltype(Key::value){});
    kx::vector<Key> track{copy.front()};
    auto visit = [&](const Key& key) {
        const std::array<double, 4> s = sample(track, key.time);
        bool reproduced = true;
        for (int c = 0; c < count; ++c)
            reproduced = reproduced && std::fabs(s[c] - component(key.value, c)) <= e;
        if (!reproduced)
            track.insert(std::upper_bound(track.begin(), track.end(), key, byTime<Key>), key);
    };
    for (std::size_t i = copy.size(); i-- > 0;)
        visit(copy[i]);
    visit(copy.back());
    return track;
}

}  // namespace plain

// A track as times and up to four components, made into keys of every value type.
struct Track {
    std::string name;
    std::vector<std::pair<double, std::array<double, 4>>> keys;
};

void setValue(float& value, const std::array<double, 4>& v) { value = float(v[0]); }
void setValue(osg::Quat& value, const std::array<double, 4>& v) { value.set(v[0], v[1], v[2], v[3]); }
template <class V>
void setValue(V& value, const std::array<double, 4>& v) {
    for (int c = 0; c < V::num_components; ++c)
        value[c] = typename V::value_type(v[c]);
}

template <class Key>
kx::vector<Key> keysOf(const Track& track) {
    kx::vector<Key> keys;
    for (const auto& [time, v] : track.keys) {
        Key key;
        key.time = time;
        setValue(key.value, v);
        keys.push_back(key);
    }
    return keys;
}

// Key for key, bit for bit: which keys are kept, of equal times which one, and in what order.
template <class Key>
std::string differenceOf(const kx::vector<Key>& actual, const kx::vector<Key>& expected) {
    using key_reduction_detail::component;
    if (actual.size() != expected.size())
        return std::to_string(actual.size()) + " keys, expected " + std::to_string(expected.size());
    const int count = key_reduction_detail::componentCount(decltype(Key::value){});
    for (std::size_t k = 0; k < actual.size(); ++k) {
        bool same = std::bit_cast<std::uint64_t>(actual[k].time) == std::bit_cast<std::uint64_t>(expected[k].time);
        for (int c = 0; c < count; ++c)
            same = same && std::bit_cast<std::uint64_t>(component(actual[k].value, c)) ==
                               std::bit_cast<std::uint64_t>(component(expected[k].value, c));
        if (!same)
            return "key " + std::to_string(k) + " differs";
    }
    return {};
}

std::array<double, 4> all(double v) { return {v, v, v, v}; }

// A fixed pseudo-random sequence in [0, scale).
class Noise {
public:
    double next(double scale) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return double(state_ >> 11) / double(1ull << 53) * scale;
    }
    std::array<double, 4> value(double scale) { return {next(scale), next(scale), next(scale), next(scale)}; }

private:
    std::uint64_t state_ = 42;
};

std::vector<Track> referenceTracks() {
    std::vector<Track> tracks = {
        {"empty", {}},
        {"one key", {{3, all(1)}}},
        {"two equal keys", {{0, all(2)}, {1, all(2)}}},
        {"two keys", {{0, all(0)}, {1, all(1)}}},
        {"two keys at one time", {{1, all(0)}, {1, all(1)}}},
        {"returns to the start", {{0, all(0)}, {1, {1, 0, 0, 0}}, {2, all(0)}}},
        {"unsorted", {{2, all(2)}, {0, all(0)}, {3, all(0)}, {1, all(5)}, {0, all(1)}}},
        {"negative and signed zero times", {{-2, all(1)}, {-0.0, all(3)}, {0.0, all(-1)}, {0.5, all(0)}}},
        {"a repeated last time", {{0, all(0)}, {1, all(1)}, {1, all(2)}}},
        {"a repeated first time", {{0, all(0)}, {0, all(4)}, {0, all(1)}, {2, all(1)}, {3, all(0)}}},
        {"every key at one time", {{5, all(1)}, {5, all(2)}, {5, all(1)}, {5, all(3)}}},
        {"infinite and NaN values",
         {{0, all(0)},
          {1, all(std::numeric_limits<double>::infinity())},
          {2, all(std::numeric_limits<double>::quiet_NaN())},
          {3, all(1)},
          {4, all(1)}}},
    };
    Noise noise;
    Track line{"a line", {}}, runs{"constant runs", {}}, steps{"steps", {}}, noisy{"noise", {}};
    Track repeats{"noise at repeated times", {}}, edges{"offsets at the tolerance's edges", {}};
    for (int i = 0; i < 200; ++i) {
        line.keys.push_back({i, all(0.5 * i)});
        runs.keys.push_back({i, all(double(i / 7 % 3))});
        steps.keys.push_back({i * 0.25, all(i / 10 * 1.5 + (i % 10 == 9 ? 0.125 : 0.0))});
        noisy.keys.push_back({i, noise.value(2.0)});
        repeats.keys.push_back({double(i / 3), i % 4 == 0 ? all(double(i / 3)) : noise.value(1.0)});
        // On the line v = t, off it by exactly the tolerances below or a little more.
        const double offsets[] = {0.0, 0.25, -0.25, 0.25 + 0x1p-20, 1e-4f, -double(1e-4f) - 0x1p-40, 0.0};
        edges.keys.push_back({i, all(i + offsets[i % 7])});
    }
    for (Track* t : {&line, &runs, &steps, &noisy, &repeats, &edges})
        tracks.push_back(*t);
    return tracks;
}

template <class Key>
void expectSameAsPlainReduction(const Track& track, float tolerance) {
    SCOPED_TRACE(track.name + ", tolerance " + std::to_string(tolerance));
    const kx::vector<Key> keys = keysOf<Key>(track);
    kx::vector<Key> sorted = keys;
    std::stable_sort(sorted.begin(), sorted.end(), plain::byTime<Key>);
    const kx::vector<Key> expected = plain::reduceKeys(sorted, tolerance);
    EXPECT_EQ(differenceOf(reduceKeys(keys, tolerance), expected), "");

    kx::vector<Key> out;
    sortAndReduceKeys(out, keys, tolerance, true);
    EXPECT_EQ(differenceOf(out, expected.size() != sorted.size() ? expected : sorted), "");
}

TEST(ReduceKeysTest, KeepsExactlyTheKeysOfThePlainReduction) {
    for (const Track& track : referenceTracks()) {
        for (float tolerance : {0.0f, 1e-4f, 0.25f, 1.0f}) {
            expectSameAsPlainReduction<FloatKey>(track, tolerance);
            expectSameAsPlainReduction<Vec2Key>(track, tolerance);
            expectSameAsPlainReduction<Vec3fKey>(track, tolerance);
            expectSameAsPlainReduction<Vec4Key>(track, tolerance);
            expectSameAsPlainReduction<VectorKey>(track, tolerance);
            expectSameAsPlainReduction<RotationKey>(track, tolerance);
        }
    }
}

}  // namespace
