// One render node (a skin node when the host node has a Skin modifier) from the faces of a host mesh whose
// material id modulo `subCount` is `subIndex`: face corners with their normals, smoothing groups, skin weights
// and texture coordinates (through the texture matrix of the slot that reads the set, v flipped), welded, laid
// out in the material's vertex format with tangent frames where it asks for them, bound to the parent (a skin to
// a new bone of its own) and carrying the node's properties and damage argument. The node and its per-vertex
// smoothing groups are appended to the two lists, always together; the caller adds the node to the root. Any
// failure, a container check included, becomes one export error naming the node and appends nothing.
#pragma once

#include <array>
#include <cstdint>

#include "host/mesh.h"
#include "meshes/geometry_export.h"
#include "scene/node_params.h"

using SkinBox = std::array<float, 6>;
using SmoothingLists = kx::vector<NormalSmoother::Bits>;
using RenderNodeList = kx::vector<model::Ref<model::BaseRenderNode>>;

// Skins may name at most this many bones: a bone-index byte holds the position in the list.
inline constexpr std::uint32_t kMaxSkinBones = 256;

void exportRenderNode(GeometryExport& context, model::Ref<model::Node> parent, INode* node, Mtl* material,
                      std::uint32_t subCount, std::uint32_t subIndex, Mesh& mesh, const NodeParams& params,
                      TimeValue t, SmoothingLists& smoothingLists, RenderNodeList& renderNodes,
                      const SkinBox& skinBox);
