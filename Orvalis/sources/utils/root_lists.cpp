#include "utils/root_lists.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <algorithm>

namespace model {

void removeFacelessRenderNodes(RootNode* root) {
    auto& list = root->renderNodes;
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<BaseRenderNode>& node) {
                   return node->getNumFaces() == 0;
               }),
               list.end());
}

void removeEmptyShellNodes(RootNode* root) {
    auto& list = root->shellNodes;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const Ref<BaseShellNode>& node) { return node->isEmpty(); }),
               list.end());
}

void removeFromRenderList(RootNode* root, const BaseRenderNode* node) {
    auto& list = root->renderNodes;
    std::size_t i = 0;
    while (i < list.size()) {
        if (list[i].get() == node) {
            if (i + 1 != list.size())
                list[i] = std::move(list.back());
            list.pop_back();
        } else {
            ++i;
        }
    }
}

void removeFromRenderList(RootNode* root, const kx::vector<const BaseRenderNode*>& nodes) {
    if (nodes.empty())
        return;
    auto& list = root->renderNodes;
    // Where each node to remove stands, ascending, so a removal finds its slots without a scan. A node nearly
    // always stands in one slot, which its entry holds without an allocation of its own.
    using Slots = absl::InlinedVector<std::size_t, 1>;
    absl::flat_hash_map<const BaseRenderNode*, Slots> slots;
    slots.reserve(nodes.size());
    for (const BaseRenderNode* node : nodes)
        slots.try_emplace(node);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (auto found = slots.find(list[i].get()); found != slots.end())
            found->second.push_back(i);
    }
    for (const BaseRenderNode* node : nodes) {
        auto found = slots.find(node);
        if (found == slots.end())
            continue;
        Slots& mine = found->second;
        // As the scan from the front would: the lowest slot takes the last entry, which may be the node again.
        // The last entry stands in its node's highest slot.
        while (!mine.empty()) {
            const std::size_t last = list.size() - 1;
            const BaseRenderNode* moved = list[last].get();
            if (moved == node) {
                mine.pop_back();
                list.pop_back();
                continue;
            }
            const std::size_t slot = mine.front();
            if (auto theirs = slots.find(moved); theirs != slots.end()) {
                Slots& other = theirs->second;
                other.pop_back();
                other.insert(std::lower_bound(other.begin(), other.end(), slot), slot);
            }
            mine.erase(mine.begin());
            list[slot] = std::move(list[last]);
            list.pop_back();
        }
        slots.erase(found);
    }
}

}  // namespace model
