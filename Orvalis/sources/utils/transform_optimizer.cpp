/*
 * Simplifies a transform hierarchy with passes that first collect candidates in one walk and then
 * edit them, each returning a change count. Every edit to the attached nodes' control slots goes
 * through NodeHelpers, whose functions share one ControlIndex. That index maps each hierarchy node
 * to the sorted position-and-slot keys that name it, so lookups and redirections stay ordered
 * without rescanning the root. optimizeTransformations runs rounds of these passes, collapses a
 * top node that has one child, and keeps removed nodes alive in a list until it ends.
 */
#include "utils/transform_optimizer.h"

#include <absl/container/btree_set.h>
#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <algorithm>
#include <memory>

#include "class_registry.h"
#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/transform_node.h"
#include "nodes/tree_walk.h"

namespace model::utils {

namespace {

constexpr double kIdentityEps = 1e-5;

// The walk changes nothing, so it holds no references: counting every node up and down again would write to
// each node's memory on every walk.
kx::vector<Ref<Node>> collect(const Ref<Node>& start, const std::function<bool(const Node&)>& accept) {
    // Candidates are gathered before any edit, so the changes cannot disturb the walk.
    kx::vector<Ref<Node>> candidates;
    visitNodes(start.get(), [&](const Node* node) {
        if (accept(*node))
            candidates.push_back(Ref<Node>(const_cast<Node*>(node)));
        return true;
    });
    return candidates;
}

bool hasNonLodParent(const Node& node) {
    const Node* parent = node.getParent();
    // The root, which has no parent, and the direct children of a LOD node are never candidates,
    // so those children stay where they are.
    return parent && !parent->isLod();
}

// The children take the node's place, in order.
bool spliceNode(const NodeHelpers& helpers, const Ref<Node>& node) {
    Ref<Node> parent(node->getParent());
    // The root cannot be spliced, and nothing changes in that case.
    if (!parent)
        return false;
    for (const Ref<Node>& child : node->children())
        parent->insert(child, node);
    helpers.onNodeRemoved(node);
    return true;
}

void replaceNode(const NodeHelpers& helpers, const Ref<Node>& old, const Ref<Node>& replacement) {
    // Slots are redirected before old is unlinked, so no attached node is left naming a removed
    // node.
    helpers.replaceControlNode(old.get(), replacement);
    for (const Ref<Node>& child : old->children())
        replacement->insert(child, nullptr);
    // The replacement takes old's position under the parent, or becomes the transform root when
    // old was at the top.
    if (Ref<Node> parent = Ref<Node>(old->getParent()))
        parent->insert(replacement, old);
    else
        helpers.setTransformRoot(replacement);
    helpers.onNodeRemoved(old);
}

// The matrix a keyless animated bone stands for.
osg::Matrixd staticBoneMatrix(const ArgAnimationNode& node) {
    const osg::Quat& so = node.scaleOrientation;
    // In osg's row-vector order the leftmost factor applies first: scale in the scale-orientation
    // frame, then rotation, then translation, and finally node.matrix.
    osg::Matrixd m = osg::Matrixd::rotate(so) * osg::Matrixd::scale(node.scale) * osg::Matrixd::rotate(so.inverse());
    // The rotation is skipped only when it equals the identity quaternion exactly, not within a
    // tolerance.
    if (node.rotation != osg::Quat(0.0, 0.0, 0.0, 1.0))
        m = m * osg::Matrixd::rotate(node.rotation);
    return m * osg::Matrixd::translate(node.position) * node.matrix;
}

Ref<Node> makeReplacement(const Node& node) {
    ClassRegistry& registry = ClassRegistry::instance();
    auto plain = [&] {
        Ref<Node> replacement = registry.create<Node>();
        replacement->setName(node.getName());
        return replacement;
    };
    // A null Ref means the node stays as it is.
    switch (node.getType()) {
        case NodeType::TransformNode:
            if (isIdentity(static_cast<const TransformNode&>(node).matrix, kIdentityEps))
                return plain();
            return {};
        case NodeType::ArgVisibilityNode:
            if (static_cast<const ArgVisibilityNode&>(node).isEmpty())
                return plain();
            return {};
        case NodeType::ArgAnimationNode: {
            const auto& animation = static_cast<const ArgAnimationNode&>(node);
            if (!animation.hasNoKeys())
                return {};
            osg::Matrixd local;
            // A keyless node still has a fixed local matrix, evaluated here with dummy arguments.
            // An identity within 1e-5 gives a plain node, and any other matrix gives a
            // TransformNode holding it.
            animation.calcLocalMatrix(DummyArguments(), local);
            if (isIdentity(local, kIdentityEps))
                return plain();
            Ref<Node> transform = registry.create<TransformNode>(local);
            transform->setName(node.getName());
            return transform;
        }
        case NodeType::ArgAnimatedBone: {
            const auto& animated = static_cast<const ArgAnimatedBone&>(node);
            if (!animated.hasNoKeys())
                return {};
            Ref<Bone> bone = registry.create<Bone>(staticBoneMatrix(animated));
            bone->setInverseBindMatrix(animated.getInverseBindMatrix());
            bone->setName(node.getName());
            // The exporter puts a bone's user properties here; a bare bone would lose them.
            bone->getProperties() = node.getProperties();
            return bone;
        }
        default:
            return {};
    }
}

// Bakes the transform into the geometry it controls. Nodes that took it move to a plain placeholder put in
// the transform's place; true when every controlled node took it.
bool moveTransformToGeometry(const Ref<Node>& transform, const NodeHelpers& helpers, std::uint64_t& count) {
    const kx::vector<NodeHelpers::ControlledSlot> controlled = helpers.getControlledNodes(transform.get());
    // With nothing attached there is nothing to bake, and the caller may go on to move the matrix
    // into the children.
    if (controlled.empty())
        return true;
    const osg::Matrixd m = static_cast<const TransformNode&>(*transform).matrix;
    Ref<Node> placeholder;
    std::uint64_t applied = 0;
    for (const NodeHelpers::ControlledSlot& entry : controlled) {
        if (!entry.node->applyTransform(static_cast<std::uint32_t>(entry.slot), m))
            continue;
        // One placeholder is made per transform, on the first slot that accepts the matrix. It
        // sits at the transform's place under the transform's parent, with the transform beneath
        // it, so geometry that now holds m is no longer also placed under m.
        if (!placeholder) {
            placeholder = ClassRegistry::instance().create<Node>();
            Ref<Node> parent(transform->getParent());
            parent->insert(placeholder, transform);
            placeholder->insert(transform, nullptr);
        }
        helpers.setControlNode(entry, placeholder);
        ++applied;
    }
    count += applied;
    // A partial success still counts the accepted slots, but the transform then keeps its
    // children.
    return applied == controlled.size();
}

bool moveTransformToChild(const Ref<Node>& transform, const Ref<Node>& child, const NodeHelpers& helpers) {
    Ref<Node> parent(transform->getParent());
    const osg::Matrixd m = static_cast<const TransformNode&>(*transform).matrix;
    switch (child->getMergePolicy()) {
        // The child takes m into itself and moves up beside the transform.
        case MergePolicy::Absorb:
            child->applyMatrix(m);
            parent->insert(child, transform);
            return true;
        case MergePolicy::NewNode: {
            // A new TransformNode holding m takes over the child's slots and children and hangs
            // under the child, which moves up beside the transform. Whatever named the child or
            // hung below it therefore still sees m.
            Ref<Node> carrier = ClassRegistry::instance().create<TransformNode>(m);
            carrier->setName(transform->getName());
            helpers.replaceControlNode(child.get(), carrier);
            for (const Ref<Node>& grandchild : child->children())
                carrier->insert(grandchild, nullptr);
            child->insert(carrier, nullptr);
            parent->insert(child, transform);
            return true;
        }
        // Any other policy leaves the child under the transform.
        default:
            return false;
    }
}

std::uint64_t moveTransforms(Ref<Node> start, const NodeHelpers& helpers) {
    const kx::vector<Ref<Node>> candidates =
        collect(start, [](const Node& node) { return node.getType() == NodeType::TransformNode; });
    std::uint64_t count = 0;
    for (const Ref<Node>& transform : candidates) {
        // A transform at the top or directly under a LOD ends the whole pass, which then returns
        // zero.
        if (!hasNonLodParent(*transform))
            return 0;
        // Only a transform whose slots all moved into geometry passes its matrix on to its
        // children. Left with no slots and, once its children move, no children, it is removed
        // later as a dead end.
        if (!moveTransformToGeometry(transform, helpers, count))
            continue;
        for (const Ref<Node>& child : transform->children()) {
            if (moveTransformToChild(transform, child, helpers))
                ++count;
        }
    }
    return count;
}

}  // namespace

std::uint64_t replaceEmptyNodes(Ref<Node> start, const NodeHelpers& helpers) {
    struct Pair {
        Ref<Node> old;
        Ref<Node> replacement;
    };
    kx::vector<Pair> pairs;
    visitNodes(start.get(), [&](const Node* node) {
        // Pairs are gathered in pre-order and replaced afterwards, and the count is the number of
        // nodes replaced.
        if (Ref<Node> replacement = makeReplacement(*node))
            pairs.push_back({Ref<Node>(const_cast<Node*>(node)), replacement});
        return true;
    });
    for (const Pair& pair : pairs)
        replaceNode(helpers, pair.old, pair.replacement);
    return pairs.size();
}

std::uint64_t removeDummyNodes(Ref<Node> start, const NodeHelpers& helpers) {
    const kx::vector<Ref<Node>> candidates =
        collect(start, [](const Node& node) { return node.getType() == NodeType::Node && hasNonLodParent(node); });
    for (const Ref<Node>& node : candidates) {
        // Slots naming the dummy are pointed at its parent before its children move up and it is
        // unlinked.
        helpers.replaceControlNode(node.get(), Ref<Node>(node->getParent()));
        spliceNode(helpers, node);
    }
    return candidates.size();
}

std::uint64_t removeDeadEnds(Ref<Node> start, const NodeHelpers& helpers) {
    const kx::vector<Ref<Node>> candidates = collect(start, [&](const Node& node) {
        // One walk finds only the current leaves. A parent left childless by these removals waits
        // for the next call, which is why the main loop repeats this pass.
        return !node.getFirstChild() && hasNonLodParent(node) && !helpers.isControlNode(&node);
    });
    for (const Ref<Node>& node : candidates)
        spliceNode(helpers, node);
    return candidates.size();
}

namespace {

// An ordered set of slot keys. Nearly every node names one slot, kept inside the index's own array: a set of
// its own would be one more block to find per lookup, all over the heap. A node naming many keeps them in a
// B-tree, so that moving them one by one does not shift the rest each time.
class SlotSet {
public:
    bool empty() const { return large_ ? large_->empty() : small_.empty(); }

    void insert(std::uint64_t k) {
        if (large_) {
            large_->insert(k);
            return;
        }
        auto at = std::lower_bound(small_.begin(), small_.end(), k);
        // Repeated keys are ignored, so the vector stays sorted and unique.
        if (at != small_.end() && *at == k)
            return;
        small_.insert(at, k);
        // Past 32 keys the set moves into the B-tree for good, and erasing never moves it back.
        if (small_.size() > kMostSmall) {
            large_ = std::make_unique<absl::btree_set<std::uint64_t>>(small_.begin(), small_.end());
            small_.clear();
        }
    }

    void erase(std::uint64_t k) {
        if (large_) {
            large_->erase(k);
            return;
        }
        auto at = std::lower_bound(small_.begin(), small_.end(), k);
        if (at != small_.end() && *at == k)
            small_.erase(at);
    }

    template <class Function>
    void forEach(Function function) const {
        if (large_) {
            for (std::uint64_t k : *large_)
                function(k);
        } else {
            for (std::uint64_t k : small_)
                function(k);
        }
    }

private:
    static constexpr std::size_t kMostSmall = 32;

    absl::InlinedVector<std::uint64_t, 1> small_;  // sorted
    std::unique_ptr<absl::btree_set<std::uint64_t>> large_;
};

// Which slots name each hierarchy node. A slot is (attached node's position in the root's scan order, slot
// number), so a node's ordered slot set lists its slots in the order the root's own scan would find them.
class ControlIndex {
public:
    explicit ControlIndex(const RootNode& root) : attached_(root.getAttachedNodes()) {
        for (std::size_t n = 0; n < attached_.size(); ++n) {
            // A node that stands several times in the attached list gets every position recorded,
            // and each of its slots is filed once per position.
            positions_[attached_[n].get()].push_back(n);
            for (std::uint64_t slot = 0; slot < attached_[n]->getNumControlNodes(); ++slot)
                slots_[attached_[n]->getControlNode(slot).get()].insert(key(n, slot));
        }
    }

    bool isControlNode(const Node* node) const {
        auto found = slots_.find(node);
        // An entry whose keys were all erased stays in the map, so emptiness decides the answer.
        return found != slots_.end() && !found->second.empty();
    }

    kx::vector<NodeHelpers::ControlledSlot> controlledBy(const Node* node) const {
        kx::vector<NodeHelpers::ControlledSlot> result;
        if (auto found = slots_.find(node); found != slots_.end()) {
            found->second.forEach(
                [&](std::uint64_t k) { result.push_back({attached_[k >> 32], static_cast<int>(k & 0xFFFFFFFFu)}); });
        }
        return result;
    }

    bool replace(const Node* old, const Ref<Node>& replacement) {
        auto found = slots_.find(old);
        if (found == slots_.end() || found->second.empty())
            return false;
        // The set is taken out and its entry erased before refiling, because set inserts into
        // slots_ and may rehash it, invalidating found. Erasing first also lets a key refile under
        // old if the replacement is refused.
        const SlotSet moving = std::move(found->second);
        slots_.erase(found);
        moving.forEach([&](std::uint64_t k) { set(k, replacement); });
        return true;
    }

    // A node listed twice changes in both places.
    void set(const NodeHelpers::ControlledSlot& entry, const Ref<Node>& node) {
        const auto slot = static_cast<std::uint64_t>(entry.slot);
        const Node* old = entry.node->getControlNode(slot).get();
        // Every listing of the same attached node holds the same slot, so the key for each listing
        // is moved.
        for (std::size_t n : positions_.at(entry.node.get())) {
            slots_[old].erase(key(n, slot));
            set(key(n, slot), node);
        }
    }

private:
    // Positions and slot numbers must each fit in 32 bits.
    static std::uint64_t key(std::size_t n, std::uint64_t slot) { return (std::uint64_t(n) << 32) | slot; }

    // Files the slot under whatever the attached node now holds there.
    void set(std::uint64_t k, const Ref<Node>& node) {
        const Ref<BaseNode>& attached = attached_[k >> 32];
        attached->setControlNode(k & 0xFFFFFFFFu, node);
        // The control node is read back because the attached node may refuse the new one; the key
        // then stays filed under whatever it still holds.
        slots_[attached->getControlNode(k & 0xFFFFFFFFu).get()].insert(k);
    }

    kx::vector<Ref<BaseNode>> attached_;
    // An attached node nearly always stands in one list once.
    absl::flat_hash_map<const BaseNode*, absl::InlinedVector<std::size_t, 1>> positions_;
    // Looked up by identity only; orders come from the slot sets.
    absl::flat_hash_map<const Node*, SlotSet> slots_;
};

}  // namespace

NodeHelpers makeNodeHelpers(RootNode* root, kx::vector<Ref<Node>>& removed) {
    // Every lambda, and every copy of the helpers, shares this one index, so all of them see the
    // same state.
    auto index = std::make_shared<ControlIndex>(*root);
    NodeHelpers helpers;
    // removed is captured by reference and holds a Ref to each removed node, keeping it alive as
    // long as the caller's list lives.
    helpers.onNodeRemoved = [&removed](Ref<Node> node) {
        if (Node* parent = node->getParent())
            parent->remove(node);
        removed.push_back(std::move(node));
    };
    helpers.replaceControlNode = [index](const Node* old, Ref<Node> replacement) {
        return index->replace(old, replacement);
    };
    helpers.setTransformRoot = [root](Ref<Node> node) { root->setTransformRoot(std::move(node)); };
    helpers.isControlNode = [index](const Node* node) { return index->isControlNode(node); };
    helpers.getControlledNodes = [index](const Node* node) { return index->controlledBy(node); };
    helpers.setControlNode = [index](const NodeHelpers::ControlledSlot& entry, Ref<Node> node) {
        index->set(entry, node);
    };
    return helpers;
}

}  // namespace model::utils

namespace model {

void optimizeTransformations(RootNode* root) {
    if (!root->transformRoot)
        return;
    kx::vector<Ref<Node>> removed;
    const utils::NodeHelpers helpers = utils::makeNodeHelpers(root, removed);

    for (;;) {
        const std::uint64_t e = utils::replaceEmptyNodes(root->transformRoot, helpers);
        const std::uint64_t d = utils::removeDummyNodes(root->transformRoot, helpers);
        std::uint64_t r = utils::removeDeadEnds(root->transformRoot, helpers);
        const std::uint64_t m = utils::moveTransforms(root->transformRoot, helpers);
        // Further dead-end sweeps run only if the first one found something. Each sweep catches
        // the parents the previous one left childless, until a sweep finds none.
        if (r != 0) {
            while (const std::uint64_t more = utils::removeDeadEnds(root->transformRoot, helpers))
                r += more;
        }

        Ref<Node> top = root->transformRoot;
        // A plain top node with exactly one child and no slot naming it gives way to that child.
        // This collapse is not counted, so on its own it does not make the loop repeat.
        if (top->getType() == NodeType::Node && top->getFirstChild() &&
            top->getFirstChild() == top->getLastChild() && !helpers.isControlNode(top.get())) {
            Ref<Node> child(top->getFirstChild());
            top->remove(child);
            top->reset_links();
            helpers.onNodeRemoved(top);
            helpers.setTransformRoot(child);
        }

        if (e + d + r + m == 0)
            break;
    }

    // Names change only after the last round, for every node removed in any round.
    for (const Ref<Node>& node : removed)
        node->setName("_DELETED_");
}

}  // namespace model
