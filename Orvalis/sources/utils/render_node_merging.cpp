#include "utils/render_node_merging.h"

#include <type_traits>
#include <unordered_map>

#include "nodes/arg_visibility_node.h"
#include "nodes/fake_lights.h"
#include "nodes/tree_walk.h"
#include "utils/material_unification.h"
#include "utils/root_lists.h"

namespace model {

namespace {

// What a leader must share with every node it accepts. Two control nodes whose nearest visibility nodes
// differ always have a visibility node below their common parent, so that node is part of the key too.
struct GroupKey {
    const BaseMaterial* material;
    const Node* visibility;
    std::size_t properties;
    std::uint32_t kind;
    bool operator==(const GroupKey&) const = default;
};

struct GroupKeyHash {
    std::size_t operator()(const GroupKey& k) const {
        std::size_t h = std::hash<const void*>()(k.material);
        h = h * 31 + std::hash<const void*>()(k.visibility);
        h = h * 31 + k.properties;
        return h * 31 + k.kind;
    }
};

const Node* nearestVisibility(const Node* control) {
    const Node* found = nullptr;
    visitParents(control, [&](const Node* node) {
        if (dynamic_cast<const ArgVisibilityNode*>(node))
            found = node;
        return found == nullptr;
    });
    return found;
}

// Per class: the primitive kind the test compares, whether a node may join a group at all, and whether a
// leader can accept anyone (a leader that never accepts needs no tests).
std::uint32_t kindOf(const RenderNode& node) { return node.getIndices().kind; }
std::uint32_t kindOf(const BaseRenderNode&) { return 0; }

bool mayJoin(const RenderNode& node) { return node.waterMask == 0; }
bool mayJoin(const BaseRenderNode&) { return true; }

bool mayLead(const NumberNode& node) {
    const auto* material = dynamic_cast<const PropertiesSet*>(node.material.get());
    return material && material->vertexFormat[Color1] == 1;
}
bool mayLead(const RenderNode& node) {
    const std::uint32_t kind = node.getIndices().kind;
    return node.waterMask == 0 && node.material->blending != 1 &&
           (kind == PrimitiveKind::Lines || kind == PrimitiveKind::Triangles) &&
           !RenderNode::findBillboardParent(node.getControlNode(0).get(), true);
}
bool mayLead(const BaseRenderNode&) { return true; }

template <class T>
GroupKey keyOf(const T& node) {
    return {node.material.get(), nearestVisibility(node.getControlNode(0).get()), node.getProperties().size(),
            kindOf(node)};
}

template <class T>
constexpr std::uint32_t typeOf() {
    if constexpr (std::is_same_v<T, RenderNode>)
        return NodeType::RenderNode;
    else if constexpr (std::is_same_v<T, NumberNode>)
        return NodeType::NumberNode;
    else if constexpr (std::is_same_v<T, FakeOmniLightsNode>)
        return NodeType::FakeOmniLightsNode;
    else
        return NodeType::FakeSpotLightsNode;
}

template <class T>
void mergeClass(RootNode* root, MergeCounters& counters, kx::vector<Ref<BaseRenderNode>>& added,
                kx::vector<const BaseRenderNode*>& removed) {
    for (const MergeGroup<T>& group : groupMergeableNodes<T>(root, counters)) {
        added.push_back(T::merge(group));
        for (const auto& member : group)
            removed.push_back(member.get());
    }
}

}  // namespace

template <class T>
kx::vector<MergeGroup<T>> groupMergeableNodes(const RootNode* root, MergeCounters& counters) {
    kx::vector<MergeGroup<T>> groups;
    // Groups whose leaders can accept a node of that key, in group order. Leaders elsewhere would refuse it.
    std::unordered_map<GroupKey, kx::vector<std::size_t>, GroupKeyHash> leaders;
    for (const auto& entry : root->renderNodes) {
        if (entry->getType() != typeOf<T>())
            continue;
        Ref<T> candidate(static_cast<T*>(entry.get()));
        bool joined = false;
        if (mayJoin(*candidate) && candidate->getNumControlNodes() == 1) {
            if (candidate->material) {
                for (std::size_t g : leaders[keyOf(*candidate)]) {
                    if ((joined = groups[g][0]->canMergeWith(*candidate, counters))) {
                        groups[g].push_back(candidate);
                        break;
                    }
                }
            } else {
                // Without a material the test itself decides (and may refuse loudly): ask every leader.
                for (MergeGroup<T>& group : groups) {
                    if ((joined = mayJoin(*group[0]) && group[0]->canMergeWith(*candidate, counters))) {
                        group.push_back(candidate);
                        break;
                    }
                }
            }
        }
        if (joined)
            continue;
        groups.push_back(MergeGroup<T>{candidate});
        if (mayJoin(*candidate) && candidate->getNumControlNodes() == 1 && candidate->material &&
            mayLead(*candidate))
            leaders[keyOf(*candidate)].push_back(groups.size() - 1);
    }
    return groups;
}

template kx::vector<MergeGroup<RenderNode>> groupMergeableNodes<RenderNode>(const RootNode*, MergeCounters&);
template kx::vector<MergeGroup<NumberNode>> groupMergeableNodes<NumberNode>(const RootNode*, MergeCounters&);
template kx::vector<MergeGroup<FakeOmniLightsNode>> groupMergeableNodes<FakeOmniLightsNode>(const RootNode*,
                                                                                            MergeCounters&);
template kx::vector<MergeGroup<FakeSpotLightsNode>> groupMergeableNodes<FakeSpotLightsNode>(const RootNode*,
                                                                                            MergeCounters&);

void mergeRenderNodes(RootNode* root) {
    removeFacelessRenderNodes(root);
    unifyEqualMaterials(root);
    MergeCounters counters;
    kx::vector<Ref<BaseRenderNode>> added;
    kx::vector<const BaseRenderNode*> removed;
    mergeClass<RenderNode>(root, counters, added, removed);
    mergeClass<FakeOmniLightsNode>(root, counters, added, removed);
    mergeClass<FakeSpotLightsNode>(root, counters, added, removed);
    mergeClass<NumberNode>(root, counters, added, removed);
    // A one-member group's node is held by added while the list lets it go.
    removeFromRenderList(root, removed);
    for (auto& node : added)
        root->addRenderNode(node);
    removeFacelessRenderNodes(root);
    removeEmptyShellNodes(root);
}

}  // namespace model
