// Sorting and greedy reduction of key lists (time in seconds, value). A key is dropped when the keys kept so far
// reproduce it within the tolerance on every component; the last key is tried twice, so it always survives unless
// reproduced. Values: float, osg::Vec2f/3f/4f, osg::Vec3d (linear sampling) and osg::Quat (spherical sampling).
// The tolerance is a float widened to double. Pure functions; never fail.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include <osg/Quat>

#include "kx/containers.h"
#include "nodes/arg_animation_node.h"

namespace key_reduction_detail {

inline constexpr int componentCount(float) { return 1; }
inline constexpr int componentCount(const osg::Quat&) { return 4; }
template <class V>
constexpr int componentCount(const V&) {
    return V::num_components;
}

inline double component(float value, int) { return value; }
template <class V>
double component(const V& value, int i) {
    return value[i];
}

template <class Key>
bool byTime(const Key& a, const Key& b) {
    return a.time < b.time;
}

// The track sampled at t: clamped to its first and last keys, linear between. Zero for an empty track.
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

inline std::array<double, 4> sample(const kx::vector<model::ArgAnimationNode::RotationKey>& track, double t) {
    osg::Quat q(0, 0, 0, 0);
    model::sampleRotationKeys(track, t, q);
    return {q.x(), q.y(), q.z(), q.w()};
}

}  // namespace key_reduction_detail

template <class Key>
kx::vector<Key> reduceKeys(const kx::vector<Key>& keys, float tolerance) {
    using namespace key_reduction_detail;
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

// out = keys sorted by time; with reduce, replaced by reduceKeys(out, tolerance) when that changes the count.
template <class Key>
void sortAndReduceKeys(kx::vector<Key>& out, const kx::vector<Key>& keys, float tolerance, bool reduce) {
    if (&out != &keys)
        out = keys;
    std::stable_sort(out.begin(), out.end(), key_reduction_detail::byTime<Key>);
    if (!reduce)
        return;
    kx::vector<Key> reduced = reduceKeys(out, tolerance);
    if (reduced.size() != out.size())
        out = std::move(reduced);
}
