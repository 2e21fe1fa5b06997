// Hierarchy nodes that keep a list of per-child data: the level-of-detail node (one range per child level)
// and the temporary number root (one digit record per digit child), which the number-node converter replaces.
#pragma once

#include <cstdint>

#include "kx/containers.h"
#include "nodes/node.h"

namespace model {

class LodNode : public Node {
public:
    static constexpr const char* kClassName = "model::LodNode";

    // The squares of the near and far distances the user gives for one child level.
    struct Range {
        double nearSquared = 0.0;
        double farSquared = 0.0;
    };

    std::uint32_t getType() const override { return NodeType::LodNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint32_t getMergePolicy() const override { return MergePolicy::Block; }
    bool isLod() const override { return true; }

    kx::vector<Range>& getRanges() { return ranges_; }
    const kx::vector<Range>& getRanges() const { return ranges_; }

private:
    kx::vector<Range> ranges_;
};

// One digit of a number: two argument ids (0xFFFFFFFF none), each with a value.
struct NumberDigit {
    std::uint32_t argument0 = kNoArgument;
    float value0 = 0.0f;
    std::uint32_t argument1 = kNoArgument;
    float value1 = 0.0f;
};
static_assert(sizeof(NumberDigit) == 16);

class TmpNumberRoot : public Node {
public:
    static constexpr const char* kClassName = "model::TmpNumberRoot";

    std::uint32_t getType() const override { return NodeType::TmpNumberRoot; }
    // Visited as a plain node.

    std::uint32_t getMergePolicy() const override { return MergePolicy::Block; }

    kx::vector<NumberDigit>& getDigits() { return digits_; }
    const kx::vector<NumberDigit>& getDigits() const { return digits_; }

private:
    kx::vector<NumberDigit> digits_;
};

}  // namespace model
