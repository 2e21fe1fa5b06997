// The check for meshes with zero normals, and the list of mesh render nodes it walks.
#pragma once

#include <string>

#include "kx/containers.h"
#include "nodes/root_node.h"

namespace model {

// The render, number and skin nodes of the render list, in list order.
kx::vector<Ref<BaseMeshRenderNode>> collectMeshRenderNodes(const RootNode* root);

// Names of the mesh nodes with a three-float NORMAL0 of squared length below 0.0001 (in f32) somewhere, each
// once, in list order.
kx::vector<std::string> findZeroNormalNodes(const RootNode* root);

}  // namespace model
