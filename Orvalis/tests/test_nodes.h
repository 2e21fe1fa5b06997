// Helpers for tests that build hierarchies.
#pragma once

#include "class_registry.h"
#include "nodes/node.h"
#include "nodes/tree_walk.h"

namespace test {

template <class T = model::Node, class... Args>
model::Ref<T> make(Args&&... args) {
    return model::ClassRegistry::instance().create<T>(std::forward<Args>(args)...);
}

// Breaks the link cycles of a whole tree, as the root node does when it goes.
inline void unlinkTree(const model::Ref<model::Node>& top) {
    kx::vector<model::Ref<model::Node>> nodes;
    model::visitNodes(top, [&](const model::Ref<model::Node>& node) {
        nodes.push_back(node);
        return true;
    });
    for (auto& node : nodes)
        node->reset_links();
}

// Unlinks its trees when the test ends, so AddressSanitizer sees no leak.
class TreeGuard {
public:
    ~TreeGuard() {
        for (auto& top : tops)
            unlinkTree(top);
    }
    template <class T>
    model::Ref<T> keep(model::Ref<T> node) {
        tops.push_back(node);
        return node;
    }
    kx::vector<model::Ref<model::Node>> tops;
};

}  // namespace test
