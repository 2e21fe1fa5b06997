// Sorting and greedy reduction of key lists (time in seconds, value). A key is dropped when the keys kept so far
// reproduce it within the tolerance on every component; the keys are tried from the last back to the first, then
// the last once more, so it always survives unless reproduced. Values: float, osg::Vec2f/3f/4f, osg::Vec3d
// (linear sampling) and osg::Quat (spherical sampling, as the model samples rotation keys). The tolerance is a
// float widened to double. Time and memory in proportion to the keys once sorted. Pure functions; never fail.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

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

// Keys read from a controller come sorted: only a list out of order pays for the sort.
template <class Key>
void sortByTime(kx::vector<Key>& keys) {
    if (!std::is_sorted(keys.begin(), keys.end(), byTime<Key>))
        std::stable_sort(keys.begin(), keys.end(), byTime<Key>);
}

template <class Key>
std::array<double, 4> componentsOf(const Key& key) {
    std::array<double, 4> result{};
    for (int c = 0; c < componentCount(key.value); ++c)
        result[c] = component(key.value, c);
    return result;
}

// Between neighbours a and b at t, a.time <= t < b.time.
template <class Key>
std::array<double, 4> blend(const Key& a, const Key& b, double t) {
    std::array<double, 4> result{};
    const double f = (t - a.time) / (b.time - a.time);
    for (int c = 0; c < componentCount(a.value); ++c)
        result[c] = f * component(b.value, c) + (1 - f) * component(a.value, c);
    return result;
}

inline std::array<double, 4> blend(const model::ArgAnimationNode::RotationKey& a,
                                   const model::ArgAnimationNode::RotationKey& b, double t) {
    const double s = (t - a.time) / (b.time - a.time);
    osg::Quat q;
    q.slerp(s, a.value, b.value);
    return {q.x(), q.y(), q.z(), q.w()};
}

// The keys a reduction keeps, gathered from the latest time back: each key kept is no later than those kept before
// it (the first key aside) and goes after the kept keys of its own time, so the sorted track is never shifted.
template <class Key>
class KeptTrack {
public:
    explicit KeptTrack(const Key& first) : first_(first) {}

    // The sorted track at t, clamped to its first and last keys, linear (or spherical) between; t is no later than
    // any key kept after the first, or no earlier than all of them.
    std::array<double, 4> sample(double t) const {
        if (first_.time >= t)
            return componentsOf(first_);
        const Key& last = lastKey();
        if (t >= last.time)
            return componentsOf(last);
        // Here t is inside the kept keys: after the last key of its own time (else the first key) comes the first
        // key of the next later time.
        const bool keptAtT = !(t < kept_.back().time);
        const Key& before = keptAtT ? kept_.back() : first_;
        const Key& after = kept_[timeStarts_[timeStarts_.size() - (keptAtT ? 2 : 1)]];
        return blend(before, after, t);
    }

    void keep(const Key& key) {
        if (kept_.empty() || key.time < kept_.back().time)
            timeStarts_.push_back(kept_.size());
        kept_.push_back(key);
    }

    // The kept keys sorted by time.
    kx::vector<Key> keys() const {
        kx::vector<Key> sorted;
        sorted.reserve(kept_.size() + 2);
        sorted.push_back(first_);
        std::size_t end = kept_.size();
        for (std::size_t g = timeStarts_.size(); g-- > 0;) {
            sorted.insert(sorted.end(), kept_.begin() + std::ptrdiff_t(timeStarts_[g]),
                          kept_.begin() + std::ptrdiff_t(end));
            end = timeStarts_[g];
        }
        return sorted;
    }

private:
    // The last of the latest time's keys.
    const Key& lastKey() const {
        if (kept_.empty())
            return first_;
        return kept_[(timeStarts_.size() > 1 ? timeStarts_[1] : kept_.size()) - 1];
    }

    Key first_;
    kx::vector<Key> kept_;                // latest time first; the keys of one time in the order kept
    kx::vector<std::size_t> timeStarts_;  // where each time's keys start in kept_
};

template <class Key>
bool reproduces(const std::array<double, 4>& sampled, const Key& key, double tolerance) {
    bool reproduced = true;
    for (int c = 0; c < componentCount(key.value); ++c)
        reproduced = reproduced && std::fabs(sampled[c] - component(key.value, c)) <= tolerance;
    return reproduced;
}

// `sorted` by time, at least two keys.
template <class Key>
kx::vector<Key> reduceSortedKeys(const kx::vector<Key>& sorted, float tolerance) {
    const double e = tolerance;
    KeptTrack<Key> track(sorted.front());
    for (std::size_t i = sorted.size(); i-- > 0;)
        if (!reproduces(track.sample(sorted[i].time), sorted[i], e))
            track.keep(sorted[i]);
    kx::vector<Key> kept = track.keys();
    // The last key tried again, against the keys kept before it: it goes after all of them.
    const Key& last = sorted.back();
    if (!reproduces(track.sample(last.time), last, e))
        kept.push_back(last);
    return kept;
}

}  // namespace key_reduction_detail

// The reduction of `keys` sorted by time (a stable sort: keys of one time keep their order).
template <class Key>
kx::vector<Key> reduceKeys(const kx::vector<Key>& keys, float tolerance) {
    kx::vector<Key> sorted = keys;
    key_reduction_detail::sortByTime(sorted);
    if (sorted.size() < 2)
        return sorted;
    return key_reduction_detail::reduceSortedKeys(sorted, tolerance);
}

// out = keys sorted by time; with reduce, replaced by reduceKeys(out, tolerance) when that changes the count.
template <class Key>
void sortAndReduceKeys(kx::vector<Key>& out, const kx::vector<Key>& keys, float tolerance, bool reduce) {
    if (&out != &keys)
        out = keys;
    key_reduction_detail::sortByTime(out);
    if (!reduce || out.size() < 2)
        return;
    kx::vector<Key> reduced = key_reduction_detail::reduceSortedKeys(out, tolerance);
    if (reduced.size() != out.size())
        out = std::move(reduced);
}
