// Collision conversion: render nodes that the exporter marked as collision geometry (a property named
// "material") become collision shells. The shells carry geometry only: no name, properties or material.
// One thread at a time.
#pragma once

#include "nodes/render_node.h"
#include "nodes/root_node.h"
#include "nodes/shell_node.h"

namespace model {

// Marked render and skin nodes leave the render list for the shell list; a render node that cannot be
// converted stays. Each removed entry takes the render list's last entry into its slot.
void convertRenderNodesToShells(RootNode* root);

// Positions with their control index and normals are needed; empty when the node lacks them.
Ref<ShellNode> convertRenderToShell(const RenderNode& node);
Ref<ShellSkinNode> convertSkinToShellSkin(const SkinNode& node);

}  // namespace model
