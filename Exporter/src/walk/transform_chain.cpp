#include "walk/transform_chain.h"

#include "class_registry.h"
#include "errors/export_errors.h"
#include "helpers/matrices.h"
#include "kx/utf8.h"
#include "nodes/transform_node.h"
#include "settings/user_settings.h"
#include "walk/argument_animation.h"

namespace {

constexpr std::size_t kBoneNameLimit = 32;

model::Ref<model::Node> chooseTransformNode(bool isBone, INode* node, const NodeParams& params, TimeValue t,
                                            const std::string& name, ArgAnimationReader& animations) {
    auto& registry = model::ClassRegistry::instance();
    model::Ref<model::ArgAnimationNode> animation = animations.read(node);
    if (animation && isBone) {
        if (params.type & NODE_IK_BONE)
            logExportError("You can't use type 'ik_bone' with animated bone. Node '%s'.\tFile: %s:%d.", name.c_str(),
                           __FILE__, __LINE__);
        return registry.create<model::ArgAnimatedBone>(*animation);
    }
    if (animation)
        return animation;
    // An unanimated bone typed "ik_bone" is an ordinary bone.
    if (isBone)
        return registry.create<model::Bone>(utils::getLocalMatrix(node, t));
    return registry.create<model::TransformNode>(utils::getLocalMatrix(node, t));
}

void completeBone(BonesRegistry& bones, model::IBone& bone, INode* node, const NodeParams& params, TimeValue t) {
    const osg::Matrixd world = utils::toMatrixd(node->GetNodeTM(t)) * UserSettings::instance().getBaseTransform();
    bone.setInverseBindMatrix(osg::Matrixd::inverse(world));
    bone.getNode()->getProperties() = params.properties;
    bones.setModelBone(node, bone.getNode());
}

}  // namespace

model::Ref<model::Node> buildTransformChain(BonesRegistry& bones, model::Ref<model::Node> parent, INode* node,
                                           const NodeParams& params, TimeValue t, ArgumentReaders& arguments) {
    const std::string name = wide_to_utf8(node->GetName());
    const bool isBone = bones.isBone(node);
    if (!isBone && (params.type & NODE_IK_BONE)) {
        logExportError("You should use type 'ik_bone' only in bones. Node '%s'.\tFile: %s:%d.", name.c_str(), __FILE__,
                       __LINE__);
        return parent;
    }
    if (isBone && name.size() >= kBoneNameLimit)
        logExportError("Node '%s' has tool long name for bone (%d vs. %d)! \tFile: %s:%d.", name.c_str(),
                       static_cast<int>(name.size()), static_cast<int>(kBoneNameLimit), __FILE__, __LINE__);

    if (model::Ref<model::ArgVisibilityNode> visibility = arguments.visibilities.read(node)) {
        parent->insert(visibility, {});
        parent = visibility;
    }
    model::Ref<model::Node> carrier = chooseTransformNode(isBone, node, params, t, name, arguments.animations);
    if (auto* bone = dynamic_cast<model::IBone*>(carrier.get()))
        completeBone(bones, *bone, node, params, t);
    parent->insert(carrier, {});
    carrier->setName(name.c_str());
    return carrier;
}
