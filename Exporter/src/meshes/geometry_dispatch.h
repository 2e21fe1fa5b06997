// The content a host geometry node becomes, by its TYPE flags: a water mask, a collision shell, a GCollision
// render node (carrying the string property "material", "steel" by default) and render nodes per used
// sub-material ("renderable" or no TYPE word), all under `parent`. Plain render nodes are added to the root and,
// when the node's normals are smoothed, registered with the smoother. Problems become export errors naming the
// node; a flag this kind of node cannot take exports nothing.
#pragma once

#include "helpers/tri_mesh.h"
#include "meshes/render_node_export.h"

// The TYPE words a geometry node may carry.
inline constexpr std::uint32_t kGeometryNodeFlags =
    NODE_RENDERABLE | NODE_COLLISION_SHELL | NODE_GCOLLISION_SHELL | NODE_WATER_MASK;

void exportGeometryNode(GeometryExport& context, model::Ref<model::Node> parent, INode* node, Object* object,
                        const NodeParams& params, TimeValue t, const SkinBox& skinBox);

void exportGCollisionShell(GeometryExport& context, const NodeParams& params, model::Ref<model::Node> parent,
                           INode* node, Mtl* material, Mesh& mesh, TimeValue t, const SkinBox& skinBox);
