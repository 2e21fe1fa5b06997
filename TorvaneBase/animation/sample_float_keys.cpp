#include "animation/sample_float_keys.h"

#include <algorithm>

bool sampleFloatKeys(const kx::vector<model::AnimatedFloatProperty::Key>& keys, double t, float& out) {
    using Key = model::AnimatedFloatProperty::Key;
    if (keys.empty())
        return false;
    // Written so that a NaN time takes the first key instead of searching past the end.
    if (!(keys.front().time < t)) {
        out = keys.front().value;
        return true;
    }
    if (t >= keys.back().time) {
        out = keys.back().value;
        return true;
    }
    // The first key after t: its predecessor is at or before t, so keys of equal time never divide by zero.
    auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                  [](double time, const Key& key) { return time < key.time; });
    const Key& a = *(after - 1);
    const Key& b = *after;
    const double f = (t - a.time) / (b.time - a.time);
    out = static_cast<float>(static_cast<double>(a.value) * (1.0 - f) + static_cast<double>(b.value) * f);
    return true;
}
