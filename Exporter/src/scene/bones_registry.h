// BonesRegistry: the bones of the scene in discovery order, fixed before any node is converted, so skinned meshes
// can name their bones by index. The transform chain records the model node each bone became; the render export
// records which bone indices each model skin node uses; resolveSkinBones then binds the skins to the bones.
// A bone is a node whose base object is a bone object (a dummy helper never is), a Biped part, or a bone of a
// Skin modifier anywhere in the scene. Empty slots of a Skin modifier (deleted bones) are never listed, so a skin
// that uses one fails to resolve. Lookups by node take the same time however many bones are listed. Host
// user-interface thread only.
#pragma once

#include <cstdint>
#include <utility>

#include <absl/container/flat_hash_map.h>

#include "host/node.h"
#include "kx/containers.h"
#include "nodes/render_node.h"

class BonesRegistry {
public:
    using Indices = kx::vector<std::uint32_t>;

    bool isBone(INode* node) const;
    // The node's position in the list, or the number of listed bones when it is not listed.
    std::uint32_t indexOf(INode* node) const;
    // Adds the node unless it is null or listed already.
    void addBone(INode* node);
    // Records the model node of a listed bone (borrowed from the model tree); nothing for other nodes.
    void setModelBone(INode* node, model::Node* bone);
    model::Node* getModelBone(std::uint32_t index) const;
    std::uint32_t size() const { return static_cast<std::uint32_t>(bones_.size()); }

    void setSkinBones(const model::SkinNode* skin, const Indices& indices);
    // An empty list when none was stored.
    const Indices& findSkinBones(const model::SkinNode* skin) const;

    void clear();

private:
    kx::vector<std::pair<INode*, model::Node*>> bones_;
    // Each listed node's position in bones_; only looked up, never walked, so bones_ alone gives the order.
    absl::flat_hash_map<INode*, std::uint32_t> positions_;
    kx::unordered_map<const model::SkinNode*, Indices> skinBones_;
};

// Walks the scene from `node` in depth-first pre-order and lists every bone. A Skin modifier shared by many nodes
// is read at the first of them: the others would find its bones listed already.
void collectBones(BonesRegistry& registry, INode* node);

// Binds every skin node among the render nodes: bone slot i + 1 takes the model node of the skin's i-th bone
// index (slots are added when the skin has too few). False at the first index that is not listed or whose bone
// has no model node; skins handled before keep their slots.
bool resolveSkinBones(const BonesRegistry& registry, const kx::vector<model::Ref<model::BaseRenderNode>>& renderNodes);
