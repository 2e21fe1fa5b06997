#include "ancestor_path.h"

#include "matrix_product.h"

namespace hoststub {

bool AncestorPath::endAt(const INode* parent, TimeValue t, std::uint64_t since) {
    if (generation_ != since || time_ != t)
        return false;
    // The parent of the node asked after the last one is mostly near the end.
    for (std::size_t k = nodes_.size(); k-- > 0;)
        if (nodes_[k] == parent) {
            nodes_.resize(k + 1);
            relatives_.resize(k + 1);
            return true;
        }
    return false;
}

void AncestorPath::restart(TimeValue t, std::uint64_t since) {
    time_ = t;
    generation_ = since;
    nodes_.clear();
    relatives_.clear();
}

void AncestorPath::push(const INode* node, const Matrix3& relative) {
    nodes_.push_back(node);
    relatives_.push_back(relative);
}

Matrix3 AncestorPath::world() const {
    Matrix3 world;
    for (std::size_t k = relatives_.size(); k-- > 0;)
        world = product(world, relatives_[k]);
    return world;
}

void AncestorPath::forget(const INode* node) {
    if (!nodes_.empty() && nodes_.back() == node)
        generation_ = 0;
}

AncestorPath& ancestor_path() {
    static AncestorPath path;
    return path;
}

}  // namespace hoststub
