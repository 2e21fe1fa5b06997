// Boxes of the model: six floats, minimum x, y, z then maximum x, y, z. The empty box has FLT_MAX minima and
// -FLT_MAX maxima, so that any point extends it.
#pragma once

#include <array>
#include <cfloat>

namespace model {

using BoundingBox = std::array<float, 6>;

inline constexpr BoundingBox kEmptyBox{FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};

// max >= min on all three axes; a NaN makes it not valid.
inline bool isValidBox(const BoundingBox& box) {
    return box[3] >= box[0] && box[4] >= box[1] && box[5] >= box[2];
}

}  // namespace model
