// model::Node: a node of the transform hierarchy, with its intrusive links (kx::EmTree), name, property
// list and the virtual operations that the transform optimiser, world-matrix and visibility evaluation and
// argument collection use. Matrices are row-vector: A * B applies A first; a world matrix is the local
// matrix times the parent's world matrix. One thread at a time changes a tree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <osg/Matrixd>

#include "em_tree.h"
#include "inode.h"
#include "node_type.h"
#include "property_list.h"

namespace model {

class Node;

// Source of argument values for evaluating a tree.
class IModelArguments {
public:
    virtual ~IModelArguments() = default;
    virtual float getArgumentValue(std::uint32_t argument) const = 0;
};

// 0.0 for every argument.
class DummyArguments final : public IModelArguments {
public:
    float getArgumentValue(std::uint32_t) const override { return 0.0f; }
};

// How the transform optimiser may move a matrix down past a node.
namespace MergePolicy {
inline constexpr std::uint32_t Absorb = 0;   // the node takes it (applyMatrix)
inline constexpr std::uint32_t Block = 1;    // the matrix is not moved past the node
inline constexpr std::uint32_t NewNode = 2;  // a new transform node goes between the node and its children
}  // namespace MergePolicy

class OptimizerTrait {
public:
    virtual ~OptimizerTrait() = default;
    virtual std::uint32_t getMergePolicy() const = 0;
    virtual void applyMatrix(const osg::Matrixd& m) = 0;
    virtual bool isLod() const = 0;
};

using NodeLinks = kx::EmTree<Node, kx::EmTreePtrStorage<Node, IObjectDeleter>>;

class Node : public NodeLinks, public OptimizerTrait, public INode {
public:
    static constexpr const char* kClassName = "model::Node";

    Node() = default;
    // Copies name and property list (sharing the property objects); the copy is unlinked.
    Node(const Node& other) = default;
    // Assigns name and property list; the node keeps its own place in its tree.
    Node& operator=(const Node& other) = default;
    ~Node() override = default;

    std::uint32_t getType() const override { return NodeType::Node; }
    void accept(INodeVisitor& visitor) override { visitor.visit(*this); }
    void accept(INodeVisitor& visitor) const override { visitor.visit(*this); }

    std::uint32_t getMergePolicy() const override { return MergePolicy::NewNode; }
    void applyMatrix(const osg::Matrixd&) override {}
    bool isLod() const override { return false; }

    // The type under which the file stores the node.
    virtual std::uint32_t getStoredType() const { return getType(); }
    // m := m * (own local matrix), then the parent's; from the identity this gives the world matrix.
    virtual void accumulateMatrix(const IModelArguments& arguments, osg::Matrixd& m) const;
    // Leaves visible false when a visibility switch above hides the node for these argument values.
    virtual void checkVisibility(const IModelArguments& arguments, const Node* child, bool& visible) const;
    // Takes m (pushed down from above) into this node as its class allows and returns what passes on.
    virtual osg::Matrixd& mergeTransform(osg::Matrixd& out, const osg::Matrixd& m, bool pushDown);
    // Every animation argument the node uses, repeats included.
    virtual void forEachArgument(const std::function<void(std::uint32_t)>& function) const;
    virtual bool isVisibilityNode() const { return false; }

    const char* getName() const { return name_.c_str(); }
    // Null makes the name empty.
    void setName(const char* name) { name_ = name ? name : ""; }
    PropertyList& getProperties() { return properties_; }
    const PropertyList& getProperties() const { return properties_; }
    // Kept as the unsigned property "__VERSION__"; no property means version 0.
    void setVersion(std::uint32_t version);

private:
    std::string name_;
    PropertyList properties_;
};

// Shared bodies of the classes below.
namespace node_bodies {
// m := m * local, then the parent's accumulateMatrix.
void accumulateThrough(const Node& node, const osg::Matrixd& local, const IModelArguments& arguments,
                       osg::Matrixd& m);
// matrix := matrix * m; out := identity.
osg::Matrixd& absorb(osg::Matrixd& matrix, osg::Matrixd& out, const osg::Matrixd& m);
}  // namespace node_bodies

}  // namespace model
