#include "utils/root_lists.h"

#include <algorithm>
#include <set>
#include <unordered_map>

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
    // Where each node to remove stands, so a removal finds its slots without a scan. Only the order of slots
    // within a node matters; the map's own order never reaches the list.
    std::unordered_map<const BaseRenderNode*, std::set<std::size_t>> slots;
    for (const BaseRenderNode* node : nodes)
        slots.try_emplace(node);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (auto found = slots.find(list[i].get()); found != slots.end())
            found->second.insert(i);
    }
    for (const BaseRenderNode* node : nodes) {
        auto found = slots.find(node);
        if (found == slots.end())
            continue;
        std::set<std::size_t>& mine = found->second;
        // As the scan from the front would: the lowest slot takes the last entry, which may be the node again.
        while (!mine.empty()) {
            const std::size_t slot = *mine.begin();
            const std::size_t last = list.size() - 1;
            const BaseRenderNode* moved = list[last].get();
            if (moved == node) {
                mine.erase(last);
                list.pop_back();
                continue;
            }
            if (auto theirs = slots.find(moved); theirs != slots.end()) {
                theirs->second.erase(last);
                theirs->second.insert(slot);
            }
            mine.erase(mine.begin());
            list[slot] = std::move(list[last]);
            list.pop_back();
        }
        slots.erase(found);
    }
}

}  // namespace model
