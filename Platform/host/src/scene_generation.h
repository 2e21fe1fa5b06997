// A count of the changes that may move a node: a transform a node keeps at one count holds while the count stays.
// A change of a controller's value, keys or parts (any message to dependents but a question), of what a referenced
// object holds, of a deleted target's dependents, of a node's link or own transform, and of the time adds one.
// Host user-interface thread only.
#pragma once

#include <cstdint>

namespace hoststub {

std::uint64_t scene_generation();
void scene_changed();

}  // namespace hoststub
