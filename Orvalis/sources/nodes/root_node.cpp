/*
 * Implements the model root. Roots copied from one another share one family list: each constructor
 * adds itself to it and the destructor removes itself. As a result, only the last family member
 * pointing at a hierarchy unlinks it. Control-node queries scan every slot of every attached node.
 * Materials are gathered from the render nodes on demand.
 */
#include "nodes/root_node.h"

#include <algorithm>

#include "class_writer.h"
#include "kx/exception.h"
#include "kx/format.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/tree_walk.h"

namespace model {

// A fresh root starts its own family list, with itself as the only member, and carries node
// version 3.
RootNode::RootNode() : family_(std::make_shared<kx::vector<const RootNode*>>()) {
    setVersion(3);
    family_->push_back(this);
}

RootNode::RootNode(const RootNode& other)
    : BaseNode(other),
      transformRoot(other.transformRoot),
      connectors(other.connectors),
      renderNodes(other.renderNodes),
      shellNodes(other.shellNodes),
      lightNodes(other.lightNodes),
      boundingBox(other.boundingBox),
      userBoundingBox(other.userBoundingBox),
      lightBoundingBox(other.lightBoundingBox),
      materials(other.materials),
      family_(other.family_) {
    // The copy joins the source's family, so both now count as holders of the shared hierarchy.
    family_->push_back(this);
}

RootNode::~RootNode() {
    std::erase(*family_, this);
    // This root was removed just above, so the check sees only the other roots. If any of them
    // still points at the same transform root, the hierarchy stays linked for it.
    const bool shared = std::any_of(family_->begin(), family_->end(), [&](const RootNode* root) {
        return root->transformRoot == transformRoot;
    });
    if (transformRoot && !shared) {
        // Every node is gathered into counted references before any link is reset, so no node is
        // freed while the tree is still being walked.
        kx::vector<Ref<Node>> tree;
        collectTree(transformRoot, tree);
        for (const Ref<Node>& node : tree)
            node->reset_links();
    }
}

void RootNode::addRenderNode(Ref<BaseRenderNode> node) {
    node->root = this;
    renderNodes.push_back(std::move(node));
}

void RootNode::addShellNode(Ref<BaseShellNode> node) {
    node->root = this;
    shellNodes.push_back(std::move(node));
}

kx::vector<Ref<BaseNode>> RootNode::getAttachedNodes() const {
    kx::vector<Ref<BaseNode>> nodes;
    nodes.reserve(connectors.size() + lightNodes.size() + shellNodes.size() + renderNodes.size());
    nodes.insert(nodes.end(), connectors.begin(), connectors.end());
    nodes.insert(nodes.end(), lightNodes.begin(), lightNodes.end());
    nodes.insert(nodes.end(), shellNodes.begin(), shellNodes.end());
    nodes.insert(nodes.end(), renderNodes.begin(), renderNodes.end());
    return nodes;
}

// Nodes are compared by pointer, and there is one entry per matching slot: a node driving three
// slots of one attached node yields three entries.
kx::vector<RootNode::ControlledSlot> RootNode::findControlledNodes(const Node* node) const {
    kx::vector<ControlledSlot> found;
    for (const Ref<BaseNode>& attached : getAttachedNodes()) {
        for (std::uint32_t i = 0; i < attached->getNumControlNodes(); ++i) {
            if (attached->getControlNode(i).get() == node)
                found.push_back({i, attached});
        }
    }
    return found;
}

bool RootNode::isControlNode(const Node* node) const {
    for (const Ref<BaseNode>& attached : getAttachedNodes()) {
        for (std::uint32_t i = 0; i < attached->getNumControlNodes(); ++i) {
            if (attached->getControlNode(i).get() == node)
                return true;
        }
    }
    return false;
}

bool RootNode::replaceControlNode(const Node* oldNode, const Ref<Node>& newNode) {
    bool replaced = false;
    for (const Ref<BaseNode>& attached : getAttachedNodes()) {
        for (std::uint32_t i = 0; i < attached->getNumControlNodes(); ++i) {
            if (attached->getControlNode(i).get() == oldNode) {
                attached->setControlNode(i, newNode);
                replaced = true;
            }
        }
    }
    return replaced;
}

std::uint32_t RootNode::calcNumHandles() const {
    // The any flag separates argument 0 being used from no argument at all. Arguments 0, 4 and 2
    // give highest 4 and a result of 5, while none gives 0.
    bool any = false;
    std::uint32_t highest = 0;
    auto add = [&](std::uint32_t argument) {
        highest = any ? std::max(highest, argument) : argument;
        any = true;
    };
    if (transformRoot) {
        for (std::uint32_t argument : getArgumentsList(transformRoot.get()))
            add(argument);
    }
    for (const auto& node : connectors)
        node->forEachArgument(add);
    for (const auto& node : renderNodes)
        node->forEachArgument(add);
    for (const auto& node : lightNodes)
        node->forEachArgument(add);
    for (const auto& node : shellNodes)
        node->forEachArgument(add);
    return any ? highest + 1 : 0;
}

bool RootNode::hasBones() const {
    bool found = false;
    if (!transformRoot)
        return false;
    // After a bone is found the callback returns false, so no further subtree is entered.
    visitNodes(transformRoot.get(), [&](const Node* node) {
        if (!found && dynamic_cast<const IBone*>(node))
            found = true;
        return !found;
    });
    return found;
}

void RootNode::collectMaterials() {
    materials.clear();
    // Models may have thousands of materials; a scan of the list per node would be quadratic.
    kx::unordered_set<const BaseMaterial*> seen;
    for (const auto& node : renderNodes) {
        const MaterialPtr& material = node->material;
        // Materials are deduplicated by object identity, so two equal but distinct material
        // objects both appear. Render nodes without a material are skipped.
        if (material && seen.insert(material.get()).second)
            materials.push_back(material);
    }
}

kx::vector<MaterialPtr> RootNode::getMaterials() {
    collectMaterials();
    return materials;
}

std::int32_t RootNode::getMaterialIndex(const BaseMaterial* material) const {
    for (std::size_t i = 0; i < materials.size(); ++i) {
        if (materials[i].get() == material)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

void RootNode::save(const char* path, std::uint16_t version) const {
    const SaveServices& services = saveServices();
    // A missing factory and a factory that returns no writer for this version are both reported as
    // unsupported.
    std::unique_ptr<IClassWriter> writer = services.createWriter ? services.createWriter(version) : nullptr;
    if (!writer)
        throw kx::ExtException(format_string("Unsupported version %d", version), __FILE__, __LINE__);
    kx::vector<std::uint8_t> bytes;
    writer->write(this, bytes);
    // A missing writeFile service is reported the same way as a failed write.
    if (!services.writeFile || !services.writeFile(path, bytes.data(), bytes.size(), false))
        throw kx::ExtException(std::string("Can't write to file ") + path, __FILE__, __LINE__);
}

void RootNode::collectTree(const Ref<Node>& node, kx::vector<Ref<Node>>& out) {
    out.push_back(node);
    for (const Ref<Node>& child : node->children())
        collectTree(child, out);
}

}  // namespace model
