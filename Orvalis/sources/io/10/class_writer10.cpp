#include "io/10/class_writer10.h"

#include "binary_io.h"
#include "mem_binary_file.h"
#include "nodes/root_node.h"
#include "nodes/shell_node.h"
#include "nodes/tree_walk.h"
#include "string_collecting_file.h"

namespace model {

namespace {

constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;
// Magic, version, table length and the u64 behind the table.
constexpr std::size_t kFrameBytes = 3 + 2 + 4 + 8;

template <class List>
void writeGroup(const char* name, const List& list, io::IBinaryFileW& out, NodeWriter10& writer) {
    if (list.empty())
        return;
    out.writeString(name);
    io::writeUInt32(out, static_cast<std::uint32_t>(list.size()));
    for (const auto& node : list)
        node->accept(writer);
}

std::size_t recordBytes(const Vertices& vertices, const Indices& indices) {
    // Indices at their widest: room reserved and never written takes no memory.
    return vertices.getVertexCount() * vertices.getVertexSize() * sizeof(float) +
           indices.indices.size() * sizeof(std::uint32_t);
}

// Room for the geometry, which is the bulk of a large file, and a generous guess for every other record, so
// that the stream seldom has to grow: every growth copies all that is written.
std::size_t capacityHint(const RootNode& root, std::size_t transformNodes) {
    constexpr std::size_t kRest = 64 * 1024, kPerRecord = 512, kPerMaterial = 2048;
    std::size_t bytes = kRest + kPerMaterial * root.materials.size() +
                        kPerRecord * (transformNodes + root.connectors.size() + root.renderNodes.size() +
                                      root.shellNodes.size() + root.lightNodes.size());
    for (const auto& node : root.renderNodes)
        if (const auto* mesh = dynamic_cast<const BaseMeshRenderNode*>(node.get()))
            bytes += recordBytes(mesh->getVertices(), mesh->getIndices());
    for (const auto& node : root.shellNodes) {
        if (const auto* shell = dynamic_cast<const ShellNode*>(node.get()))
            bytes += recordBytes(shell->vertices, shell->indexData);
        else if (const auto* skin = dynamic_cast<const ShellSkinNode*>(node.get()))
            bytes += recordBytes(skin->getVertices(), skin->getIndices());
    }
    return bytes;
}

}  // namespace

void ClassWriter10::calcNumTransformNodes(const RootNode& root) {
    index_.clear();
    order_.clear();
    if (!root.transformRoot)
        return;
    visitNodes(root.transformRoot.get(), [this](const Node* node) {
        index_.emplace(node, static_cast<std::uint32_t>(order_.size()));
        order_.push_back(node);
        return true;
    });
}

void ClassWriter10::saveTransformNodes(const RootNode&, NodeWriter10& writer) {
    for (const Node* node : order_)
        node->accept(writer);
}

void ClassWriter10::saveTransformNodesConnections(const RootNode&, io::IBinaryFileW& out) {
    for (const Node* node : order_) {
        const Node* parent = node->getParent();
        io::writeUInt32(out, parent ? index_.at(parent) : kNoParent);
    }
}

void ClassWriter10::writeRecords(const RootNode& root, io::IBinaryFileW& out) {
    NodeWriter10 writer(out, index_);
    root.accept(writer);

    io::writeUInt32(out, static_cast<std::uint32_t>(order_.size()));
    saveTransformNodes(root, writer);
    saveTransformNodesConnections(root, out);

    const std::uint32_t groups = !root.connectors.empty() + !root.shellNodes.empty() + !root.lightNodes.empty() +
                                 !root.renderNodes.empty();
    io::writeUInt32(out, groups);
    writeGroup("CONNECTORS", root.connectors, out, writer);
    writeGroup("SHELL_NODES", root.shellNodes, out, writer);
    writeGroup("LIGHT_NODES", root.lightNodes, out, writer);
    writeGroup("RENDER_NODES", root.renderNodes, out, writer);
}

void ClassWriter10::write(const RootNode* root, kx::vector<std::uint8_t>& out) {
    // The material list is derived data: the file refers to materials by their place in it.
    const_cast<RootNode*>(root)->collectMaterials();
    calcNumTransformNodes(*root);

    // The table goes in front of everything that refers to it. A first walk that keeps no bytes fills it in
    // the order of first use, so the file is then written front to back and nothing written has to move.
    MemBinaryFileW stream;
    StringCollectingFileW strings(stream.getStringPool());
    writeRecords(*root, strings);
    kx::vector<std::uint8_t> table;
    stream.getStringPool().serialize(table);

    stream.reserve(kFrameBytes + table.size() + capacityHint(*root, order_.size()));
    stream.write("UVK", 3);
    io::writeUInt16(stream, version());
    io::writeUInt32(stream, static_cast<std::uint32_t>(table.size()));
    stream.write(table.data(), table.size());
    io::writeUInt64(stream, 0);
    writeRecords(*root, stream);

    out = stream.releaseBuffer();
}

std::unique_ptr<IClassWriter> createClassWriter(std::uint16_t version) {
    if (version == 10)
        return std::make_unique<ClassWriter10>();
    return nullptr;
}

}  // namespace model
