// Walks over the transform hierarchy and small comparisons used around it.
#pragma once

#include <functional>

#include <osg/Matrixd>
#include <osg/Matrixf>
#include <osg/Vec3f>

#include "kx/containers.h"
#include "nodes/node.h"

namespace model {

// Pre-order: f(node), then, when it returned true, each child's subtree, first to last. The next sibling is
// read after a child's visit, so taking the child out of its parent ends the walk over that parent.
void visitNodes(const Node* node, const std::function<bool(const Node*)>& function);
// The same, holding a reference to each node while it is visited.
void visitNodes(const Ref<Node>& node, const std::function<bool(const Ref<Node>&)>& function);

// f(node), f(parent), ... up to the top, stopping after the first false. node may be null.
void visitParents(const Node* node, const std::function<bool(const Node*)>& function);

// The node, its parent, and so on to the top; empty for null.
kx::vector<const Node*> getParentChain(const Node* node);

// The first node of a's chain (a first) that lies on b's chain; null when none.
const Node* findCommonParent(const Node* a, const Node* b);

// True when every element, row by row, is within eps of the identity's; a NaN element never is.
bool isIdentity(const osg::Matrixd& m, double eps);
bool isIdentity(const osg::Matrixf& m, float eps);

// Each component within eps.
bool isEqual(const osg::Vec3f& a, const osg::Vec3f& b, float eps);

}  // namespace model
