// The check of the finished tree's materials: a hook that visits every uniform and reports nothing yet; the
// pipeline adds whatever it returns to the export error list.
#pragma once

#include <string>

#include "kx/containers.h"
#include "nodes/root_node.h"

namespace utils {

// Also rebuilds the root's material list.
kx::vector<std::string> checkMaterials(model::RootNode* root);

}  // namespace utils
