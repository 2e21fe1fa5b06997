// model::ClassWriter10: the writer of model files of format version 10, and createClassWriter, the writer
// for a version. write builds the whole file in memory and replaces out only when it succeeded; a failure
// (kx::ExtException, std::out_of_range from node lookups) leaves out untouched. Writing rebuilds the root's
// material list and may clear a material's specular slot; nothing else of the tree changes. One writer
// serves one thread; each write starts from an empty stream.
#pragma once

#include <cstdint>
#include <memory>

#include "class_writer.h"
#include "io/10/node_writer10.h"
#include "kx/containers.h"

namespace model {

class ClassWriter10 final : public IClassWriter {
public:
    void write(const RootNode* root, kx::vector<std::uint8_t>& out) override;
    std::uint16_t version() const override { return 10; }

private:
    // Pre-order from the top node; replaces the previous numbering.
    void calcNumTransformNodes(const RootNode& root);
    void saveTransformNodes(const RootNode& root, NodeWriter10& writer);
    void saveTransformNodesConnections(const RootNode& root, io::IBinaryFileW& out);
    // Everything behind the string table and the u64 that follows it.
    void writeRecords(const RootNode& root, io::IBinaryFileW& out);

    TransformNodeIndex index_;
    kx::vector<const Node*> order_;
};

// A ClassWriter10 for version 10, null for any other.
std::unique_ptr<IClassWriter> createClassWriter(std::uint16_t version);

}  // namespace model
