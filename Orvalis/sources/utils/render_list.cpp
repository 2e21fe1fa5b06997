#include "utils/render_list.h"

#include <utility>

namespace model::utils {

void removeRenderNodesIf(RootNode* root, const std::function<bool(const Ref<BaseRenderNode>&)>& predicate) {
    kx::vector<Ref<BaseRenderNode>> doomed;
    for (const Ref<BaseRenderNode>& node : root->renderNodes) {
        if (predicate(node))
            doomed.push_back(node);
    }
    kx::vector<Ref<BaseRenderNode>>& list = root->renderNodes;
    for (const Ref<BaseRenderNode>& node : doomed) {
        for (std::size_t i = 0; i < list.size();) {
            if (list[i] == node) {
                if (i + 1 < list.size())
                    list[i] = std::move(list.back());
                list.pop_back();
            } else {
                ++i;
            }
        }
    }
}

}  // namespace model::utils
