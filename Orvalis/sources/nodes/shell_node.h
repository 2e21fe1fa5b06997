// Collision nodes, never drawn: model::ShellNode (a triangle mesh with its own vertex format),
// model::ShellSkinNode (a skinned triangle mesh whose control slots are its bones) and model::SegmentsNode
// (line segments). Mismatched geometry is refused silently. One thread at a time.
#pragma once

#include <cstdint>

#include <osg/Vec3f>

#include "bounding_box.h"
#include "indices.h"
#include "kx/containers.h"
#include "material.h"
#include "nodes/base_node.h"
#include "nodes/node.h"
#include "nodes/transform_node.h"
#include "vertices.h"

namespace model {

class BaseShellNode : public BaseNode {
public:
    std::uint64_t getNumControlNodes() const override { return 1; }
    Ref<Node> getControlNode(std::uint64_t) const override { return controlNode; }
    void setControlNode(std::uint64_t, Ref<Node> node) override { controlNode = std::move(node); }

    // The box of all the geometry, in the control node's space.
    virtual BoundingBox getBoundingBox() const = 0;
    virtual bool isEmpty() const = 0;
    virtual std::uint32_t removeDegenerateFaces() = 0;

    Ref<Node> controlNode;
};

class ShellNode : public BaseShellNode {
public:
    static constexpr const char* kClassName = "model::ShellNode";

    std::uint32_t getType() const override { return NodeType::ShellNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }
    // Every vertex of slot 0, whatever slot is asked.
    bool applyTransform(std::uint32_t i, const osg::Matrixd& m) override;

    BoundingBox getBoundingBox() const override;
    bool isEmpty() const override { return indexData.indices.empty(); }
    std::uint32_t removeDegenerateFaces() override;

    // Stores all three only when the vertices match the format.
    void setGeometry(const VertexFormat& format, Vertices newVertices, Indices newIndices);

    Vertices vertices;
    Indices indexData;
    VertexFormat vertexFormat;
};

struct Segment {
    osg::Vec3f from;
    osg::Vec3f to;
};

class SegmentsNode : public BaseShellNode {
public:
    static constexpr const char* kClassName = "model::SegmentsNode";

    std::uint32_t getType() const override { return NodeType::SegmentsNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }
    // Both points of every segment, whatever slot is asked.
    bool applyTransform(std::uint32_t i, const osg::Matrixd& m) override;

    BoundingBox getBoundingBox() const override;
    bool isEmpty() const override { return segments.empty(); }
    // Erases the segments whose ends agree within 1e-5 on every axis.
    std::uint32_t removeDegenerateFaces() override;

    void setSegments(const kx::vector<Segment>& list) { segments = list; }

    kx::vector<Segment> segments;
};

class ShellSkinNode : public BaseShellNode {
public:
    static constexpr const char* kClassName = "model::ShellSkinNode";

    std::uint32_t getType() const override { return NodeType::ShellSkinNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint64_t getNumControlNodes() const override { return bones.size(); }
    Ref<Node> getControlNode(std::uint64_t i) const override;
    // Only a bone node is stored; anything else is ignored.
    void setControlNode(std::uint64_t i, Ref<Node> node) override;

    BoundingBox getBoundingBox() const override;
    bool isEmpty() const override { return indexData.indices.empty(); }
    std::uint32_t removeDegenerateFaces() override;

    virtual std::uint32_t getNumFaces() const;
    virtual Vertices& getVertices() { return vertices; }
    virtual const Vertices& getVertices() const { return vertices; }
    virtual Indices& getIndices() { return indexData; }
    virtual const Indices& getIndices() const { return indexData; }
    virtual bool isAnimated() const { return false; }

    // Stored unchanged; the version is left alone.
    void setBoundingBox(const BoundingBox& box) { boundingBox = box; }

    Vertices vertices;
    Indices indexData;
    // Not counted, as in a skin node.
    kx::vector<IBone*> bones;
    std::uint32_t damageArgument = kNoArgument;
    BoundingBox boundingBox = kEmptyBox;
    VertexFormat vertexFormat;
};

}  // namespace model
