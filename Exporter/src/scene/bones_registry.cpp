#include "scene/bones_registry.h"

#include <absl/container/flat_hash_set.h>

#include "helpers/scene_lookups.h"
#include "host/skin.h"

namespace {

constexpr Class_ID BIPED_SLAVE_CONTROL_CLASS_ID{0x9154, 0};
constexpr Class_ID BIPED_BODY_CONTROL_CLASS_ID{0x9156, 0};

bool isBoneObject(INode* node) {
    Object* object = node->GetObjectRef();
    if (!object || object->ClassID() == DUMMY_HELPER_CLASS_ID)
        return false;
    while (object && object->SuperClassID() == DERIVED_OBJECT_CLASS_ID)
        object = static_cast<IDerivedObject*>(object)->GetObjRef();
    return object && object->ClassID() == BONE_OBJECT_CLASS_ID;
}

// The scene root has no transform controller and is never a Biped part.
bool isBipedPart(INode* node) {
    if (node->IsRootNode())
        return false;
    Control* tm = node->GetTMController();
    if (!tm)
        return false;
    const Class_ID cid = tm->ClassID();
    return cid == BIPED_SLAVE_CONTROL_CLASS_ID || cid == BIPED_BODY_CONTROL_CLASS_ID;
}

const BonesRegistry::Indices kNoIndices;

}  // namespace

bool BonesRegistry::isBone(INode* node) const { return positions_.find(node) != positions_.end(); }

std::uint32_t BonesRegistry::indexOf(INode* node) const {
    const auto found = positions_.find(node);
    return found == positions_.end() ? size() : found->second;
}

void BonesRegistry::addBone(INode* node) {
    if (node && positions_.try_emplace(node, size()).second)
        bones_.push_back({node, nullptr});
}

void BonesRegistry::setModelBone(INode* node, model::Node* bone) {
    const std::uint32_t index = indexOf(node);
    if (index < size())
        bones_[index].second = bone;
}

model::Node* BonesRegistry::getModelBone(std::uint32_t index) const {
    return index < size() ? bones_[index].second : nullptr;
}

void BonesRegistry::setSkinBones(const model::SkinNode* skin, const Indices& indices) { skinBones_[skin] = indices; }

const BonesRegistry::Indices& BonesRegistry::findSkinBones(const model::SkinNode* skin) const {
    auto found = skinBones_.find(skin);
    return found == skinBones_.end() ? kNoIndices : found->second;
}

void BonesRegistry::clear() {
    bones_.clear();
    positions_.clear();
    skinBones_.clear();
}

// Iterative, so the depth of a scene never decides the depth of the call stack.
void collectBones(BonesRegistry& registry, INode* root) {
    kx::vector<INode*> pending{root};
    absl::flat_hash_set<Modifier*> skinsRead;
    while (!pending.empty()) {
        INode* node = pending.back();
        pending.pop_back();
        if (isBoneObject(node) || isBipedPart(node)) {
            registry.addBone(node);
        } else if (Modifier* modifier = utils::findSkinModifier(node); modifier && skinsRead.insert(modifier).second) {
            if (auto* skin = static_cast<ISkin*>(modifier->GetInterface(I_SKIN))) {
                for (int i = 0; i < skin->GetNumBones(); ++i)
                    registry.addBone(skin->GetBone(i));
                modifier->ReleaseInterface(I_SKIN, skin);
            }
        }
        for (int i = node->NumberOfChildren(); i-- > 0;)
            pending.push_back(node->GetChildNode(i));
    }
}

bool resolveSkinBones(const BonesRegistry& registry, const kx::vector<model::Ref<model::BaseRenderNode>>& renderNodes) {
    for (const auto& renderNode : renderNodes) {
        auto* skin = dynamic_cast<model::SkinNode*>(renderNode.get());
        if (!skin)
            continue;
        const BonesRegistry::Indices& indices = registry.findSkinBones(skin);
        if (skin->bones.size() < indices.size() + 1)
            skin->setBoneCount(static_cast<std::uint32_t>(indices.size() + 1));
        for (std::size_t i = 0; i < indices.size(); ++i) {
            model::Node* bone = registry.getModelBone(indices[i]);
            if (!bone)
                return false;
            skin->setControlNode(i + 1, model::Ref<model::Node>(bone));
        }
    }
    return true;
}
