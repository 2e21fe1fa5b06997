#include "io/10/class_writer10.h"

#include <type_traits>

#include "binary_io.h"
#include "mem_binary_file.h"
#include "nodes/mesh_prefetch.h"
#include "nodes/root_node.h"
#include "nodes/shell_node.h"
#include "nodes/tree_walk.h"
#include "string_collecting_file.h"

namespace model {

namespace {

constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;
constexpr std::size_t kTableOffset = 5;  // behind the magic and the version
constexpr std::size_t kFrameBytes = kTableOffset + 4 + 8;  // and the table length and the u64 behind the table

template <class List>
void writeGroup(const char* name, const List& list, io::IBinaryFileW& out, NodeWriter10& writer) {
    if (list.empty())
        return;
    out.writeString(name);
    io::writeUInt32(out, static_cast<std::uint32_t>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        if constexpr (std::is_same_v<List, kx::vector<Ref<BaseRenderNode>>>)
            prefetchMeshesAhead(list, i);
        list[i]->accept(writer);
    }
}

std::size_t recordBytes(const Vertices& vertices, const Indices& indices) {
    // Indices at their widest: room reserved and never written takes no memory.
    return vertices.getVertexCount() * vertices.getVertexSize() * sizeof(float) +
           indices.indices.size() * sizeof(std::uint32_t);
}

// What a file will hold, roughly: the bulk geometry, and a generous guess for the string table and every
// other record.
struct FileEstimate {
    std::size_t geometry = 0;
    std::size_t records = 0;
};

FileEstimate estimateFile(const RootNode& root, std::size_t transformNodes) {
    constexpr std::size_t kRest = 64 * 1024, kPerRecord = 512, kPerMaterial = 2048;
    FileEstimate estimate;
    estimate.records = kRest + kPerMaterial * root.materials.size() +
                       kPerRecord * (transformNodes + root.connectors.size() + root.renderNodes.size() +
                                     root.shellNodes.size() + root.lightNodes.size());
    for (const auto& node : root.renderNodes)
        if (const auto* mesh = dynamic_cast<const BaseMeshRenderNode*>(node.get()))
            estimate.geometry += recordBytes(mesh->getVertices(), mesh->getIndices());
    for (const auto& node : root.shellNodes) {
        if (const auto* shell = dynamic_cast<const ShellNode*>(node.get()))
            estimate.geometry += recordBytes(shell->vertices, shell->indexData);
        else if (const auto* skin = dynamic_cast<const ShellSkinNode*>(node.get()))
            estimate.geometry += recordBytes(skin->getVertices(), skin->getIndices());
    }
    return estimate;
}

// u32 length, then the table, in one write: inserted, the bytes behind it move once.
void writeStringTable(MemBinaryFileW& stream) {
    kx::vector<std::uint8_t> table;
    stream.getStringPool().serialize(table);
    MemBinaryFileW front;
    io::writeUInt32(front, static_cast<std::uint32_t>(table.size()));
    front.write(table.data(), table.size());
    stream.write(front.getBuffer().data(), front.getBuffer().size());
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

    // Reserved room spares the stream its growth, where every step copies all that is written.
    const FileEstimate estimate = estimateFile(*root, order_.size());
    MemBinaryFileW stream;
    stream.reserve(kFrameBytes + estimate.geometry + estimate.records);

    // The table goes in front of everything that refers to it, but is complete only when everything is
    // written. Inserting it then moves the whole file once; where bulk geometry is most of the file, a first
    // walk over the records that keeps no bytes and only collects the strings costs less. Walking a record
    // costs far more than moving its bytes, hence the margin.
    const bool tableFirst = estimate.geometry > 8 * estimate.records;
    if (tableFirst) {
        StringCollectingFileW strings(stream.getStringPool());
        writeRecords(*root, strings);
    }
    stream.write("UVK", 3);
    io::writeUInt16(stream, version());
    if (tableFirst)
        writeStringTable(stream);
    io::writeUInt64(stream, 0);
    writeRecords(*root, stream);
    if (!tableFirst) {
        stream.seek(kTableOffset);
        writeStringTable(stream);
    }

    out = stream.releaseBuffer();
}

std::unique_ptr<IClassWriter> createClassWriter(std::uint16_t version) {
    if (version == 10)
        return std::make_unique<ClassWriter10>();
    return nullptr;
}

}  // namespace model
