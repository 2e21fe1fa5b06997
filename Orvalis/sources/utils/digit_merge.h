// The test that decides whether a group of digit meshes can become one number node: 1 to 8 digits, one
// record per digit, one part each on one shared control node, one shared material object without COLOR1
// (it is about to carry the digit slot), and one primitive kind. A first digit without parts throws
// std::out_of_range.
#pragma once

#include "kx/containers.h"
#include "nodes/lod_node.h"
#include "nodes/render_node.h"

namespace model {

inline constexpr std::size_t kMaxDigits = 8;

bool canMergeDigits(const kx::vector<Ref<RenderNode>>& digits, const kx::vector<NumberDigit>& records);

}  // namespace model
