// model::NodeWriter10: the visitor that writes one node's record of a version-10 model file into a stream.
// The stream and the transform-node index are borrowed from the model::ClassWriter10 that owns the writer;
// the root must be visited before the nodes of its groups, whose material indices refer to its list.
// Failures throw: kx::ExtException for a node that cannot be written, std::out_of_range for a reference
// to a node outside the indexed hierarchy (null included). A failed visit leaves a partial record.
#pragma once

#include <cstdint>
#include <string>

#include "binary_file.h"
#include "inode.h"
#include "kx/containers.h"

namespace model {

class BaseNode;
class BaseRenderNode;
class BaseMaterial;
class BaseShellNode;
class IBone;
struct FakeOmniLight;
struct FakeSpotLight;

using TransformNodeIndex = kx::unordered_map<const Node*, std::uint32_t>;

class NodeWriter10 final : public INodeVisitor {
public:
    NodeWriter10(io::IBinaryFileW& out, const TransformNodeIndex& index) : out_(out), index_(index) {}

    void visit(const RootNode& node) override;
    void visit(const Connector& node) override;
    void visit(const LightNode& node) override;
    void visit(const NumberNode& node) override;
    void visit(const SkinNode& node) override;
    void visit(const RenderNode& node) override;
    void visit(const AnimatedFakeSpotLightsNode& node) override;
    void visit(const FakeSpotLights3Node& node) override;
    void visit(const FakeSpotLightsNode& node) override;
    void visit(const AnimatedFakeOmniLightsNode& node) override;
    void visit(const FakeOmniLightsNode& node) override;
    void visit(const SegmentsNode& node) override;
    void visit(const ShellSkinNode& node) override;
    void visit(const ShellNode& node) override;
    void visit(const LodNode& node) override;
    void visit(const Bone& node) override;
    void visit(const BillboardNode& node) override;
    void visit(const ArgVisibilityNode& node) override;
    void visit(const ArgAnimatedBone& node) override;
    void visit(const ArgAnimationNode& node) override;
    void visit(const TransformNode& node) override;
    void visit(const Node& node) override;

    // std::out_of_range for a node that is not indexed, null included.
    std::uint32_t nodeIndex(const Node* node) const;

private:
    void writeName(const std::string& name);
    void writeBaseNode(const BaseNode& node);
    void writeBaseRenderNode(const BaseRenderNode& node);
    void writeBaseShellNode(const BaseShellNode& node);
    void writeBones(const kx::vector<IBone*>& bones, std::uint32_t damageArgument);
    void writeAnimationData(const BaseNode& node, std::uint32_t argument, const kx::vector<float>& data,
                            std::size_t lightCount);

    io::IBinaryFileW& out_;
    const TransformNodeIndex& index_;
    // The root's materials by place, filled when the root is visited.
    kx::unordered_map<const BaseMaterial*, std::uint32_t> materialIndex_;
};

// One light entry: 48 bytes (omni) or 65 bytes (spot).
void writeFakeOmniLight(const FakeOmniLight& light, io::IBinaryFileW& out);
void writeFakeSpotLight(const FakeSpotLight& light, io::IBinaryFileW& out);

}  // namespace model
