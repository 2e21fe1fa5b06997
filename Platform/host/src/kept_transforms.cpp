#include "host/kept_transforms.h"

#include "scene_generation.h"

namespace hoststub {

auto KeptTransforms::find(TimeValue t) const -> const Kept* {
    const std::uint64_t now = scene_generation();
    for (const Kept& k : kept_)
        if (k.generation == now && k.time == t)
            return &k;
    return nullptr;
}

auto KeptTransforms::slot(TimeValue t, std::uint64_t since) -> Kept* {
    if (since != scene_generation())
        return nullptr;
    if (const Kept* found = find(t))
        return const_cast<Kept*>(found);
    Kept& k = kept_[older_];
    older_ ^= 1;
    k = Kept();
    k.time = t;
    k.generation = since;
    return &k;
}

const Matrix3* KeptTransforms::relative(TimeValue t) const {
    const Kept* k = find(t);
    return k && k->hasRelative ? &k->relative : nullptr;
}

const Matrix3* KeptTransforms::world(TimeValue t) const {
    const Kept* k = find(t);
    return k && k->hasWorld ? &k->world : nullptr;
}

void KeptTransforms::keepRelative(TimeValue t, std::uint64_t since, const Matrix3& m) {
    if (Kept* k = slot(t, since)) {
        k->relative = m;
        k->hasRelative = true;
    }
}

void KeptTransforms::keepWorld(TimeValue t, std::uint64_t since, const Matrix3& m) {
    if (Kept* k = slot(t, since)) {
        k->world = m;
        k->hasWorld = true;
    }
}

void KeptTransforms::forget() { kept_ = {}; }

}  // namespace hoststub
