/*
 * Recursive pre-order and upward walks over the hierarchy's links, plus tolerance checks for
 * matrices and vectors. Downward walks follow first-child then next-sibling links; upward ones
 * follow parent links to the top.
 */
#include "nodes/tree_walk.h"

#include <algorithm>
#include <cmath>

namespace model {

void visitNodes(const Node* node, const std::function<bool(const Node*)>& function) {
    if (!function(node))
        return;
    for (const Node* child = node->getFirstChild(); child;) {
        visitNodes(child, function);
        child = child->getNextSibling();
    }
}

void visitNodes(const Ref<Node>& node, const std::function<bool(const Ref<Node>&)>& function) {
    if (!function(node))
        return;
    // Holding child as a counted reference keeps it alive through its own visit, even if the
    // callback detaches it, so getNextSibling can still be read afterwards.
    for (Ref<Node> child(node->getFirstChild()); child;) {
        visitNodes(child, function);
        child = Ref<Node>(child->getNextSibling());
    }
}

void visitParents(const Node* node, const std::function<bool(const Node*)>& function) {
    // The const_cast only lets the counted reference be built; the callback still receives a const
    // pointer.
    for (Ref<Node> current(const_cast<Node*>(node)); current; current = Ref<Node>(current->getParent())) {
        if (!function(current.get()))
            return;
    }
}

kx::vector<const Node*> getParentChain(const Node* node) {
    kx::vector<const Node*> chain;
    for (; node; node = node->getParent())
        chain.push_back(node);
    return chain;
}

const Node* findCommonParent(const Node* a, const Node* b) {
    const kx::vector<const Node*> other = getParentChain(b);
    // a's chain is walked nearest-first, so the deepest shared ancestor wins. Chains [a, p, top]
    // and [b, p, top] give p, and a gives itself when it is an ancestor of b.
    for (const Node* node : getParentChain(a))
        if (std::find(other.begin(), other.end(), node) != other.end())
            return node;
    return nullptr;
}

namespace {

template <class Matrix, class Value>
bool nearIdentity(const Matrix& m, Value eps) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const Value expected = row == column ? Value(1) : Value(0);
            // Written so that a NaN element is never within eps.
            if (!(std::fabs(m(row, column) - expected) <= eps))
                return false;
        }
    return true;
}

}  // namespace

bool isIdentity(const osg::Matrixd& m, double eps) { return nearIdentity(m, eps); }
bool isIdentity(const osg::Matrixf& m, float eps) { return nearIdentity(m, eps); }

bool isEqual(const osg::Vec3f& a, const osg::Vec3f& b, float eps) {
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) <= eps))
            return false;
    return true;
}

}  // namespace model
