// Rescaling of animation time: every key time of the hierarchy's argument animations and every end of its
// visibility ranges is multiplied by a factor. Values, arguments and key order stay as they are.
#pragma once

#include "nodes/root_node.h"

namespace model {

void rescaleAnimationKeys(RootNode* root, double factor);

}  // namespace model
