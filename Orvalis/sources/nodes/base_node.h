// model::BaseNode: the base of every node outside the transform hierarchy (root, connectors, lights, shells,
// render, skin and fake-light nodes). It is bound to hierarchy nodes through control slots; its name,
// version and property list are its own, the property objects shared by count. One thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <osg/Matrixd>

#include "inode.h"
#include "property_list.h"

namespace model {

class Node;
class RootNode;

class BaseNode : public INode {
public:
    virtual std::uint64_t getNumControlNodes() const = 0;
    // A counted copy of slot i; may be empty.
    virtual Ref<Node> getControlNode(std::uint64_t i) const = 0;
    virtual void setControlNode(std::uint64_t i, Ref<Node> node) = 0;
    // Moves the geometry that follows slot i by m; false when the node has none to move.
    virtual bool applyTransform(std::uint32_t i, const osg::Matrixd& m);
    // The arguments of the node's animated properties, in list order.
    virtual void forEachArgument(const std::function<void(std::uint32_t)>& function) const;

    const char* getName() const { return name_.c_str(); }
    // Null makes the name empty.
    void setName(const char* name) { name_ = name ? name : ""; }
    PropertyList& getProperties() { return properties_; }
    const PropertyList& getProperties() const { return properties_; }
    // The format version of the node's record; 0 means none.
    std::uint32_t getVersion() const { return version_; }
    void setVersion(std::uint32_t version) { version_ = version; }

    // The root whose list holds the node; not counted.
    RootNode* root = nullptr;

private:
    std::uint32_t version_ = 0;
    std::string name_;
    PropertyList properties_;
};

}  // namespace model
