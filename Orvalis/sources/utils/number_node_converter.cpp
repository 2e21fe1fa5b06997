/*
 * Collects render nodes whose first control node lies at or under a TmpNumberRoot, grouped by that
 * root and then by material. Each group is merged by mergeDigits into one NumberNode, which is
 * added to the render list on the number root's parent. Digits are removed and number roots
 * detached only after every number is built, so the checks and merges read intact nodes.
 * FirstSeenGroups keeps groups in first-seen order.
 */
#include "utils/number_node_converter.h"

#include <unordered_map>
#include <unordered_set>

#include "class_registry.h"
#include "kx/exception.h"
#include "nodes/lod_node.h"
#include "nodes/render_node.h"
#include "utils/digit_merge.h"
#include "utils/root_lists.h"

namespace model {

namespace {

// Only the first control node decides; a node with no control nodes is never a digit.
Ref<Node> numberRootOf(const BaseRenderNode& node) {
    if (node.getNumControlNodes() == 0)
        return {};
    return utils::findNumberRoot(node.getControlNode(0).get(), true);
}

// Lists keyed by an object, kept in first-seen order so the output never depends on where objects live in memory;
// the index only finds a key's list.
template <class Key, class Value>
class FirstSeenGroups {
public:
    kx::vector<Value>& operator[](const Key& key) {
        // The raw pointer is the index key, so two Refs to one object share a group; a new group's
        // index is the current group count.
        const auto [at, added] = index_.try_emplace(key.get(), groups_.size());
        if (added)
            groups_.push_back({key, {}});
        return groups_[at->second].second;
    }
    const kx::vector<std::pair<Key, kx::vector<Value>>>& list() const { return groups_; }

private:
    kx::vector<std::pair<Key, kx::vector<Value>>> groups_;
    std::unordered_map<const void*, std::size_t> index_;
};

}  // namespace

bool NumberNode::mergeDigits(const kx::vector<Ref<RenderNode>>& group, const kx::vector<NumberDigit>& records) {
    // This node must have exactly one part, which the first digit's part then replaces.
    if (!canMergeDigits(group, records) || parts.size() != 1)
        return false;
    const RenderNode& first = *group[0];
    parts[0] = first.parts[0];
    // The material is copied, so turning on COLOR1 below does not alter the material the digits
    // still share.
    kx::Ptr<PropertiesSet> numberMaterial(new PropertiesSet(static_cast<const PropertiesSet&>(*first.material)));
    numberMaterial->vertexFormat[Color1] = 1;
    vertices = Vertices(numberMaterial->vertexFormat);
    for (std::size_t slot = 0; slot < group.size(); ++slot) {
        const RenderNode& digit = *group[slot];
        // Indices are raised by the vertex count before this digit's vertices are appended. After
        // two 4-vertex digits, the third digit's index 0 becomes 8.
        if (!utils::appendIndices(indexData, static_cast<std::uint32_t>(vertices.getVertexCount()), digit.indexData))
            return false;
        Vertices tagged = digit.vertices;
        // Every vertex of the digit in slot s gets the one-component COLOR1 value s.
        tagged[Color1] = {kx::vector<float>(tagged.getVertexCount(), static_cast<float>(slot)), 1};
        if (!vertices.append(tagged))
            return false;
    }
    digits.push_back(records);
    setMaterial(numberMaterial);
    return true;
}

bool numberNodeConverter(RootNode* root) {
    FirstSeenGroups<Ref<Node>, Ref<RenderNode>> numberRoots;
    std::unordered_set<const BaseRenderNode*> isDigit;
    for (const Ref<BaseRenderNode>& node : root->renderNodes) {
        Ref<Node> numberRoot = numberRootOf(*node);
        if (!numberRoot)
            continue;
        // These checks throw on the first offending digit, before anything has been built or
        // removed.
        if (node->getType() != NodeType::RenderNode)
            throw kx::ExtException("Only render nodes can be digits.", __FILE__, __LINE__);
        if (numberRoot->getFirstChild())
            throw kx::ExtException("TmpNumberRoot must be childfree.", __FILE__, __LINE__);
        if (node->getNumControlNodes() != 1)
            throw kx::ExtException("Number of control nodes must be == 1.", __FILE__, __LINE__);
        numberRoots[numberRoot].push_back(Ref<RenderNode>(static_cast<RenderNode*>(node.get())));
        isDigit.insert(node.get());
    }
    // Returning here leaves the model untouched.
    if (numberRoots.list().empty())
        return false;

    for (const auto& [numberRoot, digits] : numberRoots.list()) {
        FirstSeenGroups<MaterialPtr, Ref<RenderNode>> byMaterial;
        for (const Ref<RenderNode>& digit : digits)
            byMaterial[digit->material].push_back(digit);
        // findNumberRoot returns only nodes of type TmpNumberRoot, so this cast matches the
        // object's type.
        const auto& records = static_cast<const TmpNumberRoot&>(*numberRoot).getDigits();
        for (const auto& [material, group] : byMaterial.list()) {
            Ref<NumberNode> number = ClassRegistry::instance().create<NumberNode>();
            if (!number->mergeDigits(group, records))
                throw kx::ExtException("Can't merge digits.", __FILE__, __LINE__);
            // The number goes on the parent because the number root itself is detached below.
            number->setControlNode(0, Ref<Node>(numberRoot->getParent()));
            root->addRenderNode(number);
        }
    }

    // Membership in isDigit is by pointer, the same pointers recorded while grouping.
    utils::removeRenderNodesIf(root, [&](const Ref<BaseRenderNode>& node) { return isDigit.count(node.get()) != 0; });
    for (const auto& entry : numberRoots.list()) {
        // A number root without a parent is left as it is.
        if (Node* parent = entry.first->getParent())
            parent->remove(entry.first);
    }
    return true;
}

}  // namespace model

namespace model::utils {

Ref<Node> findNumberRoot(Node* node, bool includeSelf) {
    // Starts at the node itself or at its parent; a null node yields an empty result.
    for (Node* at = includeSelf || !node ? node : node->getParent(); at; at = at->getParent()) {
        if (at->getType() == NodeType::TmpNumberRoot)
            return Ref<Node>(at);
    }
    return {};
}

void removeRenderNodesIf(RootNode* root, const std::function<bool(const Ref<BaseRenderNode>&)>& predicate) {
    kx::vector<const BaseRenderNode*> doomed;
    for (const Ref<BaseRenderNode>& node : root->renderNodes) {
        if (predicate(node))
            doomed.push_back(node.get());
    }
    removeFromRenderList(root, doomed);
}

bool appendIndices(Indices& destination, std::uint32_t offset, const Indices& source) {
    // On a kind mismatch nothing is reserved or appended.
    if (destination.kind != source.kind)
        return false;
    destination.indices.reserve(destination.indices.size() + source.indices.size());
    for (std::uint32_t index : source.indices)
        destination.indices.push_back(index + offset);
    return true;
}

}  // namespace model::utils
