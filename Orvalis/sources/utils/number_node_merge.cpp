// The merge of number nodes, part of render-node merging.
#include "class_registry.h"
#include "kx/exception.h"
#include "nodes/render_node.h"
#include "vertex_utils.h"

namespace model {

Ref<NumberNode> NumberNode::merge(const kx::vector<Ref<NumberNode>>& nodes) {
    // A single node is returned as is, not rebuilt.
    if (nodes.size() == 1)
        return nodes[0];
    const NumberNode& first = *nodes[0];
    Parts parts;
    kx::vector<kx::vector<NumberDigit>> digitLists;
    Vertices mergedVertices;
    kx::vector<std::uint32_t> mergedIndices;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const NumberNode& node = *nodes[n];
        const Part& part = node.parts[0];
        std::size_t j = 0;
        // Nodes whose part has the same control share slot j, and with it one digit list.
        while (j < parts.size() && !parts[j].hasSameControl(part))
            ++j;
        if (j == parts.size()) {
            parts.push_back(part);
            digitLists.emplace_back();
        }
        // offset is the number of digits list j held before this node's. With 3 already there,
        // this node's COLOR1 slot 1 becomes 4.
        const auto offset = static_cast<float>(digitLists[j].size());
        for (const auto& list : node.digits)
            digitLists[j].insert(digitLists[j].end(), list.begin(), list.end());

        // The first node always lands in part 0 with offset 0, so its vertices need no remap or
        // shift.
        if (n == 0) {
            mergedVertices = node.getVertices();
            mergedIndices = node.getIndices().indices;
            continue;
        }
        // base is the vertex count before this node's vertices are appended, and it raises every
        // index of the node.
        const auto base = static_cast<std::uint32_t>(mergedVertices.getVertexCount());
        Vertices vertices = node.getVertices();
        // The node's control index 0 is rewritten to j, the part it now shares.
        utils::remapControlIndex(vertices, 0, static_cast<std::uint32_t>(j));
        if (VertexAttribute* slots = vertices.findAttribute(Color1)) {
            for (float& slot : slots->data)
                slot += offset;
        }
        // Indices appended without their vertices would point past the mesh.
        if (!mergedVertices.append(vertices))
            throw kx::ExtException("Vertices of merged number nodes don't match.", __FILE__, __LINE__);
        for (std::uint32_t index : node.getIndices().indices)
            mergedIndices.push_back(index + base);
    }
    Ref<NumberNode> merged = ClassRegistry::instance().create<NumberNode>();
    merged->setMaterial(first.material);
    merged->digits = std::move(digitLists);
    merged->setGeometry(mergedVertices, Indices(first.getIndices().kind, mergedIndices), parts);
    // Material, index kind and root come from the first node only.
    merged->root = first.root;
    return merged;
}

}  // namespace model
