// Texture-coordinate optimisation: per mesh render node, texture-coordinate sets that repeat another set
// (every float within 0.001) or that no texture channel names are dropped, the remaining sets are renumbered
// densely from TEXCOORD0 in channel order, and the node gets its own copy of its material describing exactly
// its vertex layout. Broken layouts throw kx::ExtException ("Broken texture channels", "Empty texture
// channel", "Wrong vertex size.") and may leave the model partly rewritten. One thread at a time.
#pragma once

#include <cstdint>

#include "material.h"
#include "nodes/root_node.h"
#include "vertices.h"

namespace model {

// removedCount: the repeated sets dropped over all nodes.
void optimizeTextureChannels(RootNode* root, std::uint32_t& removedCount);

}  // namespace model

namespace model::utils {

// Drops each set that repeats an earlier kept set and points the channels that named it at the kept one.
// Returns the number dropped.
std::uint32_t removeDuplicateTexcoords(Vertices& vertices, TextureChannels& channels);
// Drops the sets of the format that no channel names.
void removeUnusedTexcoords(Vertices& vertices, VertexFormat& format, const TextureChannels& channels);
// Moves each old semantic's attribute and count to its new semantic, all at once.
void remapTexcoords(const SemanticMap& map, Vertices& vertices, VertexFormat& format);

}  // namespace model::utils
