// Two-sided meshes: a mesh whose material is two-sided gets a mirrored copy of its triangles over copied
// vertices with negated normals, so the engine can draw it with back-face culling. The culling byte stays.
// One thread at a time.
#pragma once

#include "nodes/render_node.h"
#include "nodes/root_node.h"

namespace model {

// Every mesh render node whose material's culling byte is 0, in list order.
void makeTwoSided(RootNode* root);

// Triangle lists only; other kinds are left alone. An index count that is not a multiple of 3 throws
// std::out_of_range, leaving the node unchanged.
void makeTwoSidedMesh(BaseMeshRenderNode& node);

}  // namespace model
