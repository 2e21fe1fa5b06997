// Argument visibility: per argument, the half-open ranges [from, to) of its values in which the subtree
// below the node is visible. getArgumentsList collects every argument a hierarchy uses.
#pragma once

#include <cstdint>

#include "kx/containers.h"
#include "nodes/node.h"

namespace model {

class ArgVisibilityNode : public Node {
public:
    static constexpr const char* kClassName = "model::ArgVisibilityNode";

    struct Range {
        double from = 0.0;
        double to = 0.0;
    };
    struct Entry {
        std::uint32_t argument = kNoArgument;
        kx::vector<Range> ranges;
    };

    std::uint32_t getType() const override { return NodeType::ArgVisibilityNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    // Hidden as soon as one entry has no range holding its argument's value; later entries are not asked.
    void checkVisibility(const IModelArguments& arguments, const Node* child, bool& visible) const override;
    // Property arguments, then each entry's argument.
    void forEachArgument(const std::function<void(std::uint32_t)>& function) const override;
    bool isVisibilityNode() const override { return true; }

    // True when no entry has a range.
    bool isEmpty() const;

    kx::vector<Entry>& getEntries() { return entries_; }
    const kx::vector<Entry>& getEntries() const { return entries_; }

private:
    kx::vector<Entry> entries_;
};

void initCreated(ArgVisibilityNode& node, const kx::vector<ArgVisibilityNode::Entry>& entries);

// Every argument reported by forEachArgument of top and of every node below it, each once.
kx::unordered_set<std::uint32_t> getArgumentsList(const Node* top);

}  // namespace model
