/*
 * Builds a statistics tree for a root: a top entry with one child per count in a fixed order, and
 * under the render-node count one child per class-and-blending key plus the face total. Each
 * StatisticsEntry owns its children as a doubly linked sibling list, which addChild links and the
 * destructor frees.
 */
#include "utils/statistics.h"

#include "node_type.h"

namespace model {

StatisticsEntry::~StatisticsEntry() {
    // Iterative, so a long sibling list cannot exhaust the stack.
    StatisticsEntry* child = firstChild;
    // Each child's own destructor frees that child's subtree, so stack depth follows the tree's
    // depth, not the number of siblings.
    while (child) {
        StatisticsEntry* next = child->nextSibling;
        delete child;
        child = next;
    }
}

StatisticsEntry* StatisticsEntry::addChild(std::string childName, std::string childValue) {
    auto* child = new StatisticsEntry;
    child->name = std::move(childName);
    child->value = std::move(childValue);
    child->parent = this;
    // The new child becomes the tail; if there is no tail yet, it is also the head.
    child->previousSibling = lastChild;
    if (lastChild)
        lastChild->nextSibling = child;
    else
        firstChild = child;
    lastChild = child;
    return child;
}

namespace {

// Codes outside 0 to 3 give null, and the caller then leaves the node out of the class counts.
const char* blendingName(std::uint32_t blending) {
    switch (blending) {
        case 0: return "(Opaque)";
        case 1: return "(Transparent)";
        case 2: return "(Alpha test)";
        case 3: return "(Sum. transparent)";
        default: return nullptr;
    }
}

std::string number(unsigned long long n) { return std::to_string(n); }

}  // namespace

std::unique_ptr<StatisticsEntry> calcStatistics(RootNode* root) {
    auto top = std::make_unique<StatisticsEntry>();

    unsigned long long hierarchy = 0;
    if (root->transformRoot) {
        kx::vector<Ref<Node>> nodes;
        RootNode::collectTree(root->transformRoot, nodes);
        hierarchy = nodes.size();
    }
    top->addChild("nTransformNodes", number(hierarchy));

    StatisticsEntry* render = top->addChild("nRenderNodes", number(root->renderNodes.size()));
    kx::vector<std::pair<std::string, std::uint32_t>> classes;  // first-seen order
    std::uint32_t faces = 0;
    // Every render node adds its faces, even one skipped below for lacking a material or a known
    // blending.
    for (const auto& node : root->renderNodes) {
        faces += node->getNumFaces();
        const BaseMaterial* material = node->material.get();
        const char* blending = material ? blendingName(material->blending) : nullptr;
        if (!blending)
            continue;
        // For example, a class name followed by "(Opaque)". The linear search keeps keys in
        // first-seen order, so two nodes of one class and blending give one child with value "2".
        std::string key = std::string(getNodeClassName(node->getType())) + blending;
        std::size_t k = 0;
        while (k < classes.size() && classes[k].first != key)
            ++k;
        if (k == classes.size())
            classes.emplace_back(std::move(key), 0);
        ++classes[k].second;
    }
    for (const auto& [key, count] : classes)
        render->addChild(key, number(count));
    render->addChild("nFaces", number(faces));

    top->addChild("nMaterials", number(root->getMaterials().size()));
    top->addChild("nShellNodes", number(root->shellNodes.size()));
    top->addChild("nConnectors", number(root->connectors.size()));
    top->addChild("nLights", number(root->lightNodes.size()));
    top->addChild("nArguments", number(root->calcNumHandles()));
    return top;
}

}  // namespace model
