// model::Connector: a named point of the model placed by one hierarchy node. Its single control slot ignores
// the slot index.
#pragma once

#include "nodes/base_node.h"
#include "nodes/node.h"

namespace model {

class Connector : public BaseNode {
public:
    static constexpr const char* kClassName = "model::Connector";

    std::uint32_t getType() const override { return NodeType::Connector; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint64_t getNumControlNodes() const override { return 1; }
    Ref<Node> getControlNode(std::uint64_t) const override { return controlNode; }
    void setControlNode(std::uint64_t, Ref<Node> node) override { controlNode = std::move(node); }

    Ref<Node> controlNode;
};

}  // namespace model
