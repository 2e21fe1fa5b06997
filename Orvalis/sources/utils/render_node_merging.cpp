#include "utils/render_node_merging.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include "nodes/arg_visibility_node.h"
#include "nodes/fake_lights.h"
#include "nodes/tree_walk.h"
#include "utils/material_unification.h"
#include "utils/property_list_key.h"
#include "utils/root_lists.h"

namespace model {

namespace {

// What a leader must share with every node it accepts. Two control nodes whose nearest visibility nodes
// differ always have a visibility node below their common parent, so that node is part of the key too.
// `properties` is a hash of the property list as `filing` says (see Leaders).
struct GroupKey {
    const BaseMaterial* material;
    const Node* visibility;
    std::size_t propertyCount;
    std::uint32_t kind;
    std::uint32_t filing;
    std::uint64_t properties;
    bool operator==(const GroupKey&) const = default;

    template <class H>
    friend H AbslHashValue(H h, const GroupKey& k) {
        return H::combine(std::move(h), k.material, k.visibility, k.propertyCount, k.kind, k.filing, k.properties);
    }
};

// The leaders that may accept a node, by what they share with it. A leader whose properties repeat an entry may
// equal lists of other names and is filed under its key alone; one of distinct entries under the hash of its floats'
// cells and, when it has floats enough for a list like it to be near too many cell edges, under the hash of its exact
// parts too; one holding a NaN or an infinity equals no list and is not filed.
// A candidate of distinct entries looks under the cells it may share with an equal leader (or, near too many cell
// edges, under its exact parts), and with the repeating leaders; a repeating candidate only with those. Hash values
// only find the leaders: the candidate meets them in group order.
class Leaders {
public:
    // Group indices are four bytes: the maps stay half the size for the many nodes they are for.
    using Group = std::uint32_t;
    static constexpr Group kNone = ~Group(0);

    // Room for as many leaders at once: a map grown step by step moves its entries again and again. Every leader of
    // distinct entries has a cells key; the other keys are few but for lists of many floats or repeated entries.
    explicit Leaders(std::size_t nodes) {
        chains_[slot(kCells)].reserve(nodes);
        for (kx::vector<Group>& next : next_)
            next.reserve(nodes);
    }

    void add(const GroupKey& base, const PropertyListKey& properties, Group group) {
        for (kx::vector<Group>& next : next_)
            next.resize(std::size_t(group) + 1, kNone);
        if (properties.repeatsAnEntry()) {
            file(kRepeating, filed(base, kRepeating, 0), group);
        } else if (!properties.holdsNonFinite()) {
            if (properties.cellChoicesMayExceed(kMostCellChoices))
                file(kExact, filed(base, kExact, properties.exactHash()), group);
            file(kCells, filed(base, kCells, cellsKey(properties, properties.cellHash())), group);
        }
    }

    // The first group in group order whose leader `accepts` the candidate, or kNone.
    template <class Accepts>
    Group firstAccepting(const GroupKey& base, const PropertyListKey& properties, Accepts accepts) const {
        kx::vector<std::pair<Group, std::uint32_t>> chains;
        const auto look = [&](std::uint32_t filing, std::uint64_t hash) {
            const auto& filedInSlot = chains_[slot(filing)];
            const auto found = filedInSlot.find(filed(base, filing, hash));
            if (found != filedInSlot.end())
                chains.push_back({found->second.first, filing});
        };
        if (!properties.repeatsAnEntry() && !properties.holdsNonFinite()) {
            const kx::vector<std::uint64_t> cells = properties.nearCellHashes(kMostCellChoices);
            if (cells.empty())
                look(kExact, properties.exactHash());
            for (std::uint64_t hash : cells)
                look(kCells, cellsKey(properties, hash));
        }
        look(kRepeating, 0);
        if (chains.size() == 1) {
            for (Group g = chains[0].first; g != kNone; g = next(chains[0].second, g))
                if (accepts(g))
                    return g;
            return kNone;
        }
        kx::vector<Group> merged;
        for (const auto& [first, filing] : chains)
            for (Group g = first; g != kNone; g = next(filing, g))
                merged.push_back(g);
        std::sort(merged.begin(), merged.end());
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        for (Group g : merged)
            if (accepts(g))
                return g;
        return kNone;
    }

private:
    enum : std::uint32_t { kRepeating, kExact, kCells };
    // A candidate near more cell edges than this looks among every leader of its exact parts.
    static constexpr std::size_t kMostCellChoices = 64;

    // The groups filed under one key, in group order, through next_.
    struct Chain {
        Group first;
        Group last;
    };

    // A hash of the whole key: keys that collide only make a candidate meet leaders that the merge test refuses.
    static std::uint64_t filed(GroupKey key, std::uint32_t filing, std::uint64_t hash) {
        key.filing = filing;
        key.properties = hash;
        return absl::Hash<GroupKey>()(key);
    }
    static std::uint64_t cellsKey(const PropertyListKey& properties, std::uint64_t cellHash) {
        return properties.exactHash() * 0x9E3779B97F4A7C15ull + cellHash;
    }
    // A leader is filed at most once in each slot: under a cells key in one, under an exact or a repeating key in
    // the other. So keys that collide within a slot only join chains, which stay in group order.
    static int slot(std::uint32_t filing) { return filing == kCells ? 1 : 0; }
    Group next(std::uint32_t filing, Group group) const { return next_[slot(filing)][group]; }

    void file(std::uint32_t filing, std::uint64_t key, Group group) {
        const auto [found, added] = chains_[slot(filing)].try_emplace(key, Chain{group, group});
        if (!added) {
            next_[slot(filing)][found->second.last] = group;
            found->second.last = group;
        }
    }

    // Kept small, one entry per leader and slot: a merge of many nodes reads them all over.
    absl::flat_hash_map<std::uint64_t, Chain> chains_[2];
    kx::vector<Group> next_[2];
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
            kindOf(node), 0, 0};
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
    Leaders leaders(std::size_t(std::count_if(root->renderNodes.begin(), root->renderNodes.end(),
                                              [](const auto& node) { return node->getType() == typeOf<T>(); })));
    for (const auto& entry : root->renderNodes) {
        if (entry->getType() != typeOf<T>())
            continue;
        Ref<T> candidate(static_cast<T*>(entry.get()));
        if (!mayJoin(*candidate) || candidate->getNumControlNodes() != 1) {
            groups.push_back(MergeGroup<T>{candidate});
            continue;
        }
        if (!candidate->material) {
            // Without a material the test itself decides (and may refuse loudly): ask every leader.
            const auto group = std::find_if(groups.begin(), groups.end(), [&](const MergeGroup<T>& g) {
                return mayJoin(*g[0]) && g[0]->canMergeWith(*candidate, counters);
            });
            if (group != groups.end())
                group->push_back(candidate);
            else
                groups.push_back(MergeGroup<T>{candidate});
            continue;
        }
        const GroupKey key = keyOf(*candidate);
        const PropertyListKey properties(candidate->getProperties());
        const Leaders::Group joined = leaders.firstAccepting(
            key, properties, [&](Leaders::Group g) { return groups[g][0]->canMergeWith(*candidate, counters); });
        if (joined != Leaders::kNone) {
            groups[joined].push_back(candidate);
            continue;
        }
        groups.push_back(MergeGroup<T>{candidate});
        if (mayLead(*candidate))
            leaders.add(key, properties, Leaders::Group(groups.size() - 1));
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
