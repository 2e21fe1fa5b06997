// Sharing of equal materials: render nodes whose materials are equal in content (PropertiesSet::equals) end
// up holding one material object, the first of them in render-list order, so that later passes may compare
// materials by identity. Nodes without a material, or with a material that is not a property set, keep it.
#pragma once

#include "nodes/root_node.h"

namespace model {

// Then rebuilds the root's material list. kx::ExtException "There is still equal properties sets." when two
// distinct materials in use still compare equal.
void unifyEqualMaterials(RootNode* root);

}  // namespace model
