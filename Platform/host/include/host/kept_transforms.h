// What a node's transforms were at the last two times they were asked for (an export asks at its time and at 0):
// the relative transform its controller gave and its world transform, each kept with the scene's generation it was
// computed in and dropped once the scene changes (any controller, reference, link or node transform). Host
// user-interface thread only.
#pragma once

#include <array>
#include <cstdint>

#include "host/math.h"
#include "host/types.h"

namespace hoststub {

class KeptTransforms {
public:
    // Null when nothing is kept for t in the scene's current generation.
    const Matrix3* relative(TimeValue t) const;
    const Matrix3* world(TimeValue t) const;
    // Keeps a value computed from the scene of generation `since`; nothing when the scene has changed since.
    void keepRelative(TimeValue t, std::uint64_t since, const Matrix3& m);
    void keepWorld(TimeValue t, std::uint64_t since, const Matrix3& m);
    void forget();

private:
    struct Kept {
        TimeValue time = 0;
        std::uint64_t generation = 0;  // none
        bool hasRelative = false, hasWorld = false;
        Matrix3 relative, world;
    };
    const Kept* find(TimeValue t) const;
    // The slot for t, emptied when it held another time or generation; null when the scene has changed since.
    Kept* slot(TimeValue t, std::uint64_t since);

    std::array<Kept, 2> kept_;
    std::uint8_t older_ = 0;  // the slot a new time takes
};

}  // namespace hoststub
