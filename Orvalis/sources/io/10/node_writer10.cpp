#include "io/10/node_writer10.h"

#include <array>

#include "binary_io.h"
#include "class_registry.h"
#include "kx/exception.h"
#include "kx/format.h"
#include "node_type.h"
#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/fake_lights.h"
#include "nodes/lod_node.h"
#include "nodes/root_node.h"
#include "nodes/transform_node.h"

namespace model {

namespace {

constexpr std::uint32_t kSamplesPerLight = 128;

[[noreturn]] void fail(std::string message) { throw kx::ExtException(std::move(message), __FILE__, __LINE__); }

// Six floats, minimum then maximum, as they are held.
void writeFloatBox(io::IBinaryFileW& out, const BoundingBox& box) { out.write(box.data(), sizeof(float) * 6); }

// The same box widened to two double vectors.
void writeDoubleBox(io::IBinaryFileW& out, const BoundingBox& box) {
    const std::array<double, 6> wide{box[0], box[1], box[2], box[3], box[4], box[5]};
    io::writeVec3d(out, wide.data());
    io::writeVec3d(out, wide.data() + 3);
}

void writeQuat(io::IBinaryFileW& out, const osg::Quat& q) {
    const std::array<double, 4> v{q.x(), q.y(), q.z(), q.w()};
    io::writeQuatd(out, v.data());
}

void writeVectorKeys(io::IBinaryFileW& out, const kx::vector<ArgAnimationNode::VectorKey>& keys) {
    io::writeUInt32(out, static_cast<std::uint32_t>(keys.size()));
    for (const auto& key : keys) {
        io::writeDouble(out, key.time);
        io::writeVec3d(out, key.value.ptr());
    }
}

void writeRotationKeys(io::IBinaryFileW& out, const kx::vector<ArgAnimationNode::RotationKey>& keys) {
    io::writeUInt32(out, static_cast<std::uint32_t>(keys.size()));
    for (const auto& key : keys) {
        io::writeDouble(out, key.time);
        writeQuat(out, key.value);
    }
}

void checkHandle(std::uint32_t argument, const Node& node, const char* channel) {
    if (argument == kNoArgument)
        fail(std::string("Node '") + node.getName() + "' has invalid " + channel + " handle.");
}

std::uint32_t count(std::size_t n) { return static_cast<std::uint32_t>(n); }

}  // namespace

std::uint32_t NodeWriter10::nodeIndex(const Node* node) const { return index_.at(node); }

void NodeWriter10::writeName(const std::string& name) {
    io::writeUInt32(out_, count(name.size()));
    out_.write(name.data(), name.size());
}

void NodeWriter10::writeBaseNode(const BaseNode& node) {
    out_.writeString(getNodeClassName(node.getType()));
    writeName(node.getName());
    io::writeUInt32(out_, 0);
    if (node.getVersion() == 0) {
        writeProperties(node.getProperties(), out_);
        return;
    }
    // The version travels as a property; the node's own list stays as it is.
    PropertyList properties = node.getProperties();
    addProperty(properties, ClassRegistry::instance().create<UIntProperty>("__VERSION__", node.getVersion()));
    writeProperties(properties, out_);
}

void NodeWriter10::writeBaseRenderNode(const BaseRenderNode& node) {
    writeBaseNode(node);
    io::writeUInt32(out_, 0);
    const auto material = materialIndex_.find(node.material.get());
    if (!node.material || material == materialIndex_.end())
        fail(std::string("Unknown properties set. Node: ") + node.getName() + ".");
    io::writeUInt32(out_, material->second);
}

void NodeWriter10::writeBaseShellNode(const BaseShellNode& node) {
    writeBaseNode(node);
    if (!node.controlNode)
        fail(std::string("Control node isn't set. BaseShellNode: ") + node.getName() + ".");
    io::writeUInt32(out_, nodeIndex(node.controlNode.get()));
}

void NodeWriter10::writeBones(const kx::vector<IBone*>& bones, std::uint32_t damageArgument) {
    io::writeUInt32(out_, count(bones.size()));
    for (const IBone* bone : bones)
        io::writeUInt32(out_, nodeIndex(bone ? bone->getNode() : nullptr));
    io::writeUInt32(out_, damageArgument);
}

void NodeWriter10::writeAnimationData(const BaseNode& node, std::uint32_t argument, const kx::vector<float>& data,
                                      std::size_t lightCount) {
    const char* className = getNodeClassName(node.getType());
    if (argument == kNoArgument)
        fail(format_string("Argument of animated fake omni lights must be valid. Node id: %s.", className));
    // Without lights only an empty sample list fits.
    if (lightCount == 0 ? !data.empty() : data.size() / lightCount != kSamplesPerLight)
        fail(format_string("Invalid data size. Node id: %s.", className));
    io::writeUInt32(out_, argument);
    io::writeUInt32(out_, kSamplesPerLight);
    io::writeUInt32(out_, count(data.size()));
    out_.write(data.data(), data.size() * sizeof(float));
}

void NodeWriter10::visit(const RootNode& node) {
    // Render nodes name their material by its place in this list; a search per node would be quadratic.
    materialIndex_.clear();
    for (std::size_t i = 0; i < node.materials.size(); ++i)
        materialIndex_.emplace(node.materials[i].get(), count(i));
    writeBaseNode(node);
    writeDoubleBox(out_, node.boundingBox);
    writeDoubleBox(out_, node.userBoundingBox);
    writeDoubleBox(out_, node.lightBoundingBox);
    io::writeUInt32(out_, count(node.materials.size()));
    for (const MaterialPtr& material : node.materials) {
        // A bare base material has no record of its own; writing it as a full one would read past it.
        auto* set = dynamic_cast<PropertiesSet*>(material.get());
        if (!set)
            fail("Material of the model isn't a properties set: " + material->name + ".");
        set->write(out_);
    }
    io::writeUInt32(out_, 0);
    io::writeUInt32(out_, node.calcNumHandles());
}

void NodeWriter10::visit(const Connector& node) {
    writeBaseNode(node);
    io::writeUInt32(out_, nodeIndex(node.controlNode.get()));
    io::writeUInt32(out_, 0);
}

void NodeWriter10::visit(const LightNode& node) {
    writeBaseNode(node);
    io::writeUInt32(out_, nodeIndex(node.controlNode.get()));
    io::writeUInt8(out_, static_cast<std::uint8_t>(node.spot));
    const bool extended = node.getVersion() == 3;
    io::writeUInt32(out_, extended ? 10 : 7);
    for (const Ref<IProperty>* property : {&node.color, &node.brightness, &node.phi, &node.theta, &node.distance,
                                           &node.specularAmount, &node.softness})
        (*property)->write(out_);
    if (extended) {
        node.radiusFactor->write(out_);
        node.densityFactor->write(out_);
        node.nearDistance->write(out_);
        io::writeUInt8(out_, static_cast<std::uint8_t>(node.lightType));
    }
    io::writeUInt8(out_, node.texture.isSet() ? 1 : 0);
    if (node.texture.isSet())
        node.texture.write(out_);
}

void NodeWriter10::visit(const RenderNode& node) {
    writeBaseRenderNode(node);
    io::writeUInt32(out_, count(node.parts.size()));
    if (node.parts.size() == 1) {
        io::writeUInt32(out_, nodeIndex(node.parts[0].controlNode.get()));
        io::writeUInt32(out_, node.parts[0].damageArgument);
    } else {
        for (const RenderNode::Part& part : node.parts) {
            io::writeUInt32(out_, nodeIndex(part.controlNode.get()));
            io::writeUInt32(out_, 0);
            io::writeUInt32(out_, part.damageArgument);
        }
    }
    node.getVertices().write(out_);
    node.getIndices().write(out_);
    if (node.getVersion() != 0)
        io::writeUInt32(out_, node.waterMask);
}

void NodeWriter10::visit(const NumberNode& node) {
    visit(static_cast<const RenderNode&>(node));
    for (std::size_t part = 0; part < node.parts.size(); ++part) {
        const kx::vector<NumberDigit>& items = node.digits[part];
        io::writeUInt32(out_, count(items.size()));
        out_.write(items.data(), items.size() * sizeof(NumberDigit));
    }
}

void NodeWriter10::visit(const SkinNode& node) {
    writeBaseRenderNode(node);
    writeBones(node.bones, node.getDamageArgument(0));
    if (isValidBox(node.boundingBox))
        writeFloatBox(out_, node.boundingBox);
    node.getVertices().write(out_);
    node.getIndices().write(out_);
}

void NodeWriter10::visit(const ShellSkinNode& node) {
    writeBaseNode(node);
    writeBones(node.bones, node.damageArgument);
    if (isValidBox(node.boundingBox))
        writeFloatBox(out_, node.boundingBox);
    node.vertexFormat.write(out_);
    node.getVertices().write(out_);
    node.getIndices().write(out_);
}

void NodeWriter10::visit(const ShellNode& node) {
    writeBaseShellNode(node);
    node.vertexFormat.write(out_);
    node.vertices.write(out_);
    node.indexData.write(out_);
}

void NodeWriter10::visit(const SegmentsNode& node) {
    writeBaseShellNode(node);
    io::writeUInt32(out_, count(node.segments.size()));
    for (const Segment& segment : node.segments) {
        io::writeVec3f(out_, segment.from.ptr());
        io::writeVec3f(out_, segment.to.ptr());
    }
}

void NodeWriter10::visit(const FakeOmniLightsNode& node) {
    writeBaseRenderNode(node);
    io::writeUInt32(out_, count(node.controlNodes.size()));
    for (const Ref<Node>& control : node.controlNodes) {
        io::writeUInt32(out_, nodeIndex(control.get()));
        io::writeUInt32(out_, 0);
    }
    io::writeUInt32(out_, count(node.lights.size()));
    for (const FakeOmniLight& light : node.lights)
        writeFakeOmniLight(light, out_);
}

void NodeWriter10::visit(const AnimatedFakeOmniLightsNode& node) {
    visit(static_cast<const FakeOmniLightsNode&>(node));
    writeAnimationData(node, node.argument, node.animationData, node.lights.size());
}

void NodeWriter10::visit(const FakeSpotLightsNode& node) {
    writeBaseRenderNode(node);
    io::writeUInt32(out_, count(node.controls.size()));
    for (const FakeSpotControl& control : node.controls) {
        io::writeUInt32(out_, nodeIndex(control.controlNode.get()));
        io::writeUInt32(out_, 0);
        io::writeVec3f(out_, control.direction.ptr());
    }
    const kx::vector<FakeSpotLight>& lights = node.getLights();
    io::writeUInt32(out_, count(lights.size()));
    for (const FakeSpotLight& light : lights)
        writeFakeSpotLight(light, out_);
    if (node.getVersion() != 2)
        return;
    if (node.directions.size() != lights.size())
        fail(format_string("FakeSpotLightsNode's directions array != the number of lights. Node id: %s.",
                           getNodeClassName(node.getType())));
    for (const osg::Vec3f& direction : node.directions)
        io::writeVec3f(out_, direction.ptr());
}

void NodeWriter10::visit(const AnimatedFakeSpotLightsNode& node) {
    visit(static_cast<const FakeSpotLightsNode&>(node));
    writeAnimationData(node, node.argument, node.animationData, node.getLights().size());
}

void NodeWriter10::visit(const FakeSpotLights3Node& node) {
    writeBaseRenderNode(node);
    io::writeUInt32(out_, count(node.controlNodes.size()));
    for (const Ref<Node>& control : node.controlNodes)
        io::writeUInt32(out_, nodeIndex(control.get()));
    node.vertices.write(out_);
}

void NodeWriter10::visit(const Node& node) {
    out_.writeString(getNodeClassName(node.getStoredType()));
    writeName(node.getName());
    io::writeUInt32(out_, 0);
    writeProperties(node.getProperties(), out_);
}

void NodeWriter10::visit(const TransformNode& node) {
    visit(static_cast<const Node&>(node));
    io::writeMatrixd(out_, node.matrix.ptr());
}

void NodeWriter10::visit(const Bone& node) {
    visit(static_cast<const TransformNode&>(node));
    io::writeMatrixd(out_, node.getInverseBindMatrix().ptr());
}

void NodeWriter10::visit(const ArgAnimationNode& node) {
    visit(static_cast<const TransformNode&>(node));
    io::writeVec3d(out_, node.position.ptr());
    writeQuat(out_, node.rotation);
    writeQuat(out_, node.scaleOrientation);
    io::writeVec3d(out_, node.scale.ptr());

    io::writeUInt32(out_, count(node.positionChannels.size()));
    for (const auto& channel : node.positionChannels) {
        checkHandle(channel.argument, node, "position");
        io::writeUInt32(out_, channel.argument);
        writeVectorKeys(out_, channel.keys);
    }
    io::writeUInt32(out_, count(node.rotationChannels.size()));
    for (const auto& channel : node.rotationChannels) {
        checkHandle(channel.argument, node, "rotation");
        io::writeUInt32(out_, channel.argument);
        writeRotationKeys(out_, channel.keys);
    }
    io::writeUInt32(out_, count(node.scaleChannels.size()));
    for (const auto& channel : node.scaleChannels) {
        checkHandle(channel.argument, node, "scale");
        io::writeUInt32(out_, channel.argument);
        writeRotationKeys(out_, channel.orientationKeys);
        writeVectorKeys(out_, channel.scaleKeys);
    }
}

void NodeWriter10::visit(const ArgAnimatedBone& node) {
    visit(static_cast<const ArgAnimationNode&>(node));
    io::writeMatrixd(out_, node.getInverseBindMatrix().ptr());
}

void NodeWriter10::visit(const ArgVisibilityNode& node) {
    visit(static_cast<const Node&>(node));
    io::writeUInt32(out_, count(node.getEntries().size()));
    for (const ArgVisibilityNode::Entry& entry : node.getEntries()) {
        io::writeUInt32(out_, entry.argument);
        io::writeUInt32(out_, count(entry.ranges.size()));
        for (const ArgVisibilityNode::Range& range : entry.ranges) {
            io::writeDouble(out_, range.from);
            io::writeDouble(out_, range.to);
        }
    }
}

void NodeWriter10::visit(const LodNode& node) {
    visit(static_cast<const Node&>(node));
    io::writeUInt32(out_, count(node.getRanges().size()));
    for (const LodNode::Range& range : node.getRanges()) {
        io::writeDouble(out_, range.nearSquared);
        io::writeDouble(out_, range.farSquared);
    }
}

void NodeWriter10::visit(const BillboardNode& node) {
    visit(static_cast<const Node&>(node));
    io::writeUInt8(out_, static_cast<std::uint8_t>(node.firstSetting));
    io::writeUInt8(out_, static_cast<std::uint8_t>(node.secondSetting));
    io::writeMatrixd(out_, node.matrix.ptr());
    io::writeVec3d(out_, node.vectorSetting.ptr());
}

void writeFakeOmniLight(const FakeOmniLight& light, io::IBinaryFileW& out) {
    io::writeVec3d(out, light.position);
    io::writeVec2f(out, light.texCoordsLB);
    io::writeVec2f(out, light.texCoordsRT);
    io::writeFloat(out, light.size);
    io::writeUInt32(out, light.controlIndex);
}

void writeFakeSpotLight(const FakeSpotLight& light, io::IBinaryFileW& out) {
    writeFakeOmniLight(light, out);
    io::writeVec2f(out, light.texCoordsLBBack);
    io::writeVec2f(out, light.texCoordsRTBack);
    io::writeUInt8(out, light.hasBackTexCoords);
}

}  // namespace model
