// Drawable nodes: model::BaseRenderNode (a material), model::BaseMeshRenderNode (vertices and indices),
// model::RenderNode (a static mesh whose vertices follow one part each, by control index), model::NumberNode
// (a render node whose parts are digits) and model::SkinNode (a mesh deformed by bones). Geometry that does
// not match the material's vertex format is refused silently: the node stays as it was. A part or bone index
// out of range throws std::out_of_range. One thread at a time.
#pragma once

#include <cstdint>
#include <functional>

#include <absl/container/inlined_vector.h>

#include "bounding_box.h"
#include "indices.h"
#include "kx/containers.h"
#include "material.h"
#include "nodes/base_node.h"
#include "nodes/lod_node.h"
#include "nodes/node.h"
#include "nodes/transform_node.h"
#include "vertices.h"

namespace model {

// Refusal counts of the merge tests, by reason.
struct MergeCounters {
    std::uint32_t counts[8] = {};
    std::uint32_t& operator[](std::size_t reason) { return counts[reason]; }
    std::uint32_t operator[](std::size_t reason) const { return counts[reason]; }
};

class BaseRenderNode : public BaseNode {
public:
    // Takes a reference to the new material, then releases the old one.
    void setMaterial(MaterialPtr newMaterial) { material = std::move(newMaterial); }
    const MaterialPtr& getMaterial() const { return material; }
    // The node's property arguments, then the material's animated uniforms.
    void forEachArgument(const std::function<void(std::uint32_t)>& function) const override;

    virtual void setDamageArgument(std::uint32_t part, std::uint32_t argument) = 0;
    // kNoArgument for none.
    virtual std::uint32_t getDamageArgument(std::uint32_t part) const = 0;
    virtual std::uint32_t getNumFaces() const = 0;
    // The box, in the control node's space, of what follows that control slot.
    virtual BoundingBox getBoundingBox(std::uint32_t controlIndex) const = 0;
    // Every control slot's box, in slot order.
    virtual kx::vector<BoundingBox> getBoundingBoxes() const;

    MaterialPtr material;
};

class BaseMeshRenderNode : public BaseRenderNode {
public:
    // Taken by value: a caller that hands its buffers over with std::move spares a copy of the whole mesh.
    virtual void setGeometry(Vertices newVertices, Indices newIndices) = 0;
    virtual Vertices& getVertices() { return vertices; }
    virtual const Vertices& getVertices() const { return vertices; }
    virtual Indices& getIndices() { return indexData; }
    virtual const Indices& getIndices() const { return indexData; }
    // Triangles removed (triangle lists only).
    virtual std::uint32_t removeDegenerateFaces();

    std::uint32_t getNumFaces() const override;
    BoundingBox getBoundingBox(std::uint32_t controlIndex) const override;
    kx::vector<BoundingBox> getBoundingBoxes() const override;

    Vertices vertices;
    Indices indexData;

protected:
    // The material's vertex format, or null without a PropertiesSet material.
    const VertexFormat* materialFormat() const;
};

class RenderNode : public BaseMeshRenderNode {
public:
    static constexpr const char* kClassName = "model::RenderNode";

    struct Part {
        bool hasSameControl(const Part& other) const {
            return controlNode == other.controlNode && damageArgument == other.damageArgument;
        }

        Ref<Node> controlNode;
        std::uint32_t damageArgument = kNoArgument;
        BoundingBox box = kEmptyBox;
        std::uint32_t extra = 0;
    };

    // Nearly every render node has one part; it stays inside the node instead of in a block of its own.
    using Parts = kx::checked_sequence<absl::InlinedVector<Part, 1>>;

    RenderNode();
    RenderNode(const RenderNode& other) = default;

    std::uint32_t getType() const override { return NodeType::RenderNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint64_t getNumControlNodes() const override { return parts.size(); }
    Ref<Node> getControlNode(std::uint64_t i) const override { return parts[i].controlNode; }
    void setControlNode(std::uint64_t i, Ref<Node> node) override { parts[i].controlNode = std::move(node); }
    bool applyTransform(std::uint32_t i, const osg::Matrixd& m) override;
    // Render-node arguments, then each part's damage argument.
    void forEachArgument(const std::function<void(std::uint32_t)>& function) const override;

    void setDamageArgument(std::uint32_t part, std::uint32_t argument) override {
        parts[part].damageArgument = argument;
    }
    std::uint32_t getDamageArgument(std::uint32_t part) const override { return parts[part].damageArgument; }

    // Needs attributes, indices and a matching material. Leaves one part (its control node kept, no damage
    // argument) and moves every vertex to part 0.
    void setGeometry(Vertices newVertices, Indices newIndices) override;
    std::uint32_t removeDegenerateFaces() override {
        return parts.empty() ? 0 : BaseMeshRenderNode::removeDegenerateFaces();
    }
    // Needs a matching material; control indices are taken as they are.
    virtual void setGeometry(const Vertices& newVertices, const Indices& newIndices, const Parts& newParts);
    // The same, taking the buffers over instead of copying them.
    void setGeometry(Vertices&& newVertices, Indices&& newIndices, Parts&& newParts);

    // A non-zero mask sets version 1; 0 leaves the version.
    void setWaterMask(std::uint32_t mask);

    // The merge test against a later node of the same group; a refusal counts its reason.
    bool canMergeWith(const RenderNode& other, MergeCounters& counters) const;
    // One node of the group: that node. Otherwise a new node with every mesh, one part per distinct control.
    // Throws kx::ExtException when a member's vertices do not fit the merged set.
    static Ref<RenderNode> merge(const kx::vector<Ref<RenderNode>>& nodes);
    // The first billboard on the node's parent chain (the node first when includeSelf).
    static Ref<Node> findBillboardParent(const Node* node, bool includeSelf);

    Parts parts;
    std::uint32_t waterMask = 0;
};

class NumberNode : public RenderNode {
public:
    static constexpr const char* kClassName = "model::NumberNode";

    std::uint32_t getType() const override { return NodeType::NumberNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }
    // Render-node arguments, then both arguments of every digit record.
    void forEachArgument(const std::function<void(std::uint32_t)>& function) const override;

    // The merge test of number nodes: one part each, one material object, equal properties, a one-float
    // COLOR1, the same primitive kind, and no visibility or level-of-detail switch between the control nodes.
    // A refusal counts its reason (0 material, 2 properties, 3 primitive kind, 5 visibility, 6 LOD).
    bool canMergeWith(const NumberNode& other, MergeCounters& counters) const;
    // Fills this fresh node (one part) from a digit group that canMergeDigits accepts: part 0 of the first
    // digit, a copy of its material with a one-float COLOR1, every digit's mesh with its slot in COLOR1, and
    // the records as part 0's digit list. False when the group is refused or its meshes do not fit together.
    bool mergeDigits(const kx::vector<Ref<RenderNode>>& group, const kx::vector<NumberDigit>& records);
    // One node: that node. Otherwise a new node with every mesh, one part per distinct control; a later
    // member's digits follow those of its part and its COLOR1 slots are raised to match. A member without
    // parts throws std::out_of_range; vertices that do not fit the merged set throw kx::ExtException.
    static Ref<NumberNode> merge(const kx::vector<Ref<NumberNode>>& nodes);

    // One digit list per part.
    kx::vector<kx::vector<NumberDigit>> digits;
};

class SkinNode : public BaseMeshRenderNode {
public:
    static constexpr const char* kClassName = "model::SkinNode";

    std::uint32_t getType() const override { return NodeType::SkinNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint64_t getNumControlNodes() const override { return bones.size(); }
    Ref<Node> getControlNode(std::uint64_t i) const override;
    // Only a bone node is stored; anything else is ignored.
    void setControlNode(std::uint64_t i, Ref<Node> node) override;
    bool applyTransform(std::uint32_t i, const osg::Matrixd& m) override;
    void forEachArgument(const std::function<void(std::uint32_t)>& function) const override;

    void setDamageArgument(std::uint32_t, std::uint32_t argument) override { damageArgument = argument; }
    std::uint32_t getDamageArgument(std::uint32_t) const override { return damageArgument; }
    // Needs a matching material; empty geometry is accepted.
    void setGeometry(Vertices newVertices, Indices newIndices) override;

    // New entries are null.
    void setBoneCount(std::uint32_t n) { bones.resize(n, nullptr); }
    // Version 1 for a valid box, else 0.
    void setBoundingBox(const BoundingBox& box);

    // Not counted: the hierarchy keeps the bone nodes alive.
    kx::vector<IBone*> bones;
    std::uint32_t damageArgument = kNoArgument;
    BoundingBox boundingBox = kEmptyBox;
};

}  // namespace model
