// model::RootNode: the model. It holds the top of the transform hierarchy, the lists of attached nodes
// (connectors, render, shell and light nodes), three boxes and the materials the file refers to by index,
// answers whole-model questions (control nodes, argument handles, bones) and saves itself. Destroying a
// root unlinks its whole hierarchy so the counted parent/child links can go. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "bounding_box.h"
#include "kx/containers.h"
#include "material.h"
#include "nodes/base_node.h"
#include "nodes/connector.h"
#include "nodes/light_node.h"
#include "nodes/node.h"
#include "nodes/render_node.h"
#include "nodes/shell_node.h"

namespace model {

class RootNode : public BaseNode {
public:
    static constexpr const char* kClassName = "model::RootNode";

    struct ControlledSlot {
        std::uint32_t slot;
        Ref<BaseNode> node;
    };

    RootNode();
    // Shares the hierarchy, the list entries and the materials.
    RootNode(const RootNode& other);
    RootNode& operator=(const RootNode&) = delete;
    ~RootNode() override;

    std::uint32_t getType() const override { return NodeType::RootNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint64_t getNumControlNodes() const override { return 0; }
    Ref<Node> getControlNode(std::uint64_t) const override { return {}; }
    void setControlNode(std::uint64_t, Ref<Node>) override {}

    void setTransformRoot(Ref<Node> node) { transformRoot = std::move(node); }
    // Both set the node's root to this one.
    void addRenderNode(Ref<BaseRenderNode> node);
    void addShellNode(Ref<BaseShellNode> node);

    // Connectors, lights, shells, render nodes, each list in order.
    kx::vector<Ref<BaseNode>> getAttachedNodes() const;
    kx::vector<ControlledSlot> findControlledNodes(const Node* node) const;
    bool isControlNode(const Node* node) const;
    // Every slot holding oldNode gets newNode; true when one did.
    bool replaceControlNode(const Node* oldNode, const Ref<Node>& newNode);
    // 1 + the largest argument used anywhere, 0 when none is.
    std::uint32_t calcNumHandles() const;
    bool hasBones() const;

    // The distinct material objects of the render nodes, in first-use order.
    void collectMaterials();
    kx::vector<MaterialPtr> getMaterials();
    // Position in the last collected list, -1 when absent.
    std::int32_t getMaterialIndex(const BaseMaterial* material) const;

    // Builds the whole file with the version's writer, then writes it in one call. kx::ExtException for a
    // version without writer ("Unsupported version N"), a failed write ("Can't write to file <path>"), and
    // whatever the writer throws.
    void save(const char* path, std::uint16_t version) const;

    // The node, then each child's subtree, first to last.
    static void collectTree(const Ref<Node>& node, kx::vector<Ref<Node>>& out);

    Ref<Node> transformRoot;
    kx::vector<Ref<Connector>> connectors;
    kx::vector<Ref<BaseRenderNode>> renderNodes;
    kx::vector<Ref<BaseShellNode>> shellNodes;
    kx::vector<Ref<LightNode>> lightNodes;
    BoundingBox boundingBox = kEmptyBox;
    BoundingBox userBoundingBox = kEmptyBox;
    BoundingBox lightBoundingBox = kEmptyBox;
    kx::vector<MaterialPtr> materials;

private:
    // The roots copied from one another; the last of them holding a hierarchy unlinks it.
    std::shared_ptr<kx::vector<const RootNode*>> family_;
};

}  // namespace model
