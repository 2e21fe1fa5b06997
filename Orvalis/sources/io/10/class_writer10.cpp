#include "io/10/class_writer10.h"

#include "binary_io.h"
#include "mem_binary_file.h"
#include "nodes/root_node.h"
#include "nodes/tree_walk.h"

namespace model {

namespace {

constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;
constexpr std::size_t kTableOffset = 5;  // behind the magic and the version

template <class List>
void writeGroup(const char* name, const List& list, io::IBinaryFileW& out, NodeWriter10& writer) {
    if (list.empty())
        return;
    out.writeString(name);
    io::writeUInt32(out, static_cast<std::uint32_t>(list.size()));
    for (const auto& node : list)
        node->accept(writer);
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

void ClassWriter10::write(const RootNode* root, kx::vector<std::uint8_t>& out) {
    // The material list is derived data: the file refers to materials by their place in it.
    const_cast<RootNode*>(root)->collectMaterials();
    calcNumTransformNodes(*root);

    MemBinaryFileW stream;
    NodeWriter10 writer(stream, index_);
    stream.write("UVK", 3);
    io::writeUInt16(stream, version());
    io::writeUInt64(stream, 0);
    root->accept(writer);

    io::writeUInt32(stream, static_cast<std::uint32_t>(order_.size()));
    saveTransformNodes(*root, writer);
    saveTransformNodesConnections(*root, stream);

    const std::uint32_t groups = !root->connectors.empty() + !root->shellNodes.empty() +
                                 !root->lightNodes.empty() + !root->renderNodes.empty();
    io::writeUInt32(stream, groups);
    writeGroup("CONNECTORS", root->connectors, stream, writer);
    writeGroup("SHELL_NODES", root->shellNodes, stream, writer);
    writeGroup("LIGHT_NODES", root->lightNodes, stream, writer);
    writeGroup("RENDER_NODES", root->renderNodes, stream, writer);

    // Every string is known only now; the table goes in front of everything that refers to it.
    kx::vector<std::uint8_t> table;
    stream.getStringPool().serialize(table);
    stream.seek(kTableOffset);
    io::writeUInt32(stream, static_cast<std::uint32_t>(table.size()));
    stream.write(table.data(), table.size());

    out = stream.getBuffer();
}

std::unique_ptr<IClassWriter> createClassWriter(std::uint16_t version) {
    if (version == 10)
        return std::make_unique<ClassWriter10>();
    return nullptr;
}

}  // namespace model
