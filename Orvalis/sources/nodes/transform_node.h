// Hierarchy nodes with a fixed matrix: the transform node, the billboard (a transform that blocks pushed
// matrices and carries node version 1) and the bone (a transform with the bone interface).
#pragma once

#include <cstdint>

#include <osg/Matrixd>
#include <osg/Vec3d>

#include "nodes/node.h"

namespace model {

class TransformNode : public Node {
public:
    static constexpr const char* kClassName = "model::TransformNode";

    std::uint32_t getType() const override { return NodeType::TransformNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint32_t getMergePolicy() const override { return MergePolicy::Absorb; }
    void applyMatrix(const osg::Matrixd& m) override { matrix = matrix * m; }
    void accumulateMatrix(const IModelArguments& arguments, osg::Matrixd& m) const override;
    // c := matrix * m. Pushing down: matrix := identity and out := c; otherwise matrix := c, out := identity.
    osg::Matrixd& mergeTransform(osg::Matrixd& out, const osg::Matrixd& m, bool pushDown) override;

    osg::Matrixd matrix;  // identity after creation
};

void initCreated(TransformNode& node, const osg::Matrixd& matrix);

class BillboardNode : public TransformNode {
public:
    static constexpr const char* kClassName = "model::BillboardNode";

    BillboardNode();
    BillboardNode(const BillboardNode& other) = default;
    BillboardNode& operator=(const BillboardNode& other) = default;

    std::uint32_t getType() const override { return NodeType::BillboardNode; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint32_t getMergePolicy() const override { return MergePolicy::Block; }
    void applyMatrix(const osg::Matrixd&) override {}

    // Kept, copied and written only.
    std::uint32_t firstSetting = 0;
    std::uint32_t secondSetting = 0;
    osg::Vec3d vectorSetting{0.0, 0.0, 0.0};
};

// The bone interface of Bone and ArgAnimatedBone; skinned meshes hold it as a plain pointer.
class IBone {
public:
    virtual ~IBone() = default;
    virtual void setInverseBindMatrix(const osg::Matrixd& m) { inverseBindMatrix_ = m; }
    virtual const osg::Matrixd& getInverseBindMatrix() const { return inverseBindMatrix_; }
    // The hierarchy node of which this is the bone part.
    virtual const Node* getNode() const = 0;
    virtual Node* getNode() = 0;
    virtual const osg::Matrixd& getLocalMatrix() const = 0;

private:
    osg::Matrixd inverseBindMatrix_;  // identity after creation
};

class Bone : public TransformNode, public IBone {
public:
    static constexpr const char* kClassName = "model::Bone";

    std::uint32_t getType() const override { return NodeType::Bone; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint32_t getMergePolicy() const override { return MergePolicy::Block; }
    void applyMatrix(const osg::Matrixd&) override {}
    // matrix := matrix * m, out := identity, whatever pushDown says.
    osg::Matrixd& mergeTransform(osg::Matrixd& out, const osg::Matrixd& m, bool pushDown) override;

    const Node* getNode() const override { return this; }
    Node* getNode() override { return this; }
    // Follows the transform matrix.
    const osg::Matrixd& getLocalMatrix() const override { return matrix; }
};

}  // namespace model
