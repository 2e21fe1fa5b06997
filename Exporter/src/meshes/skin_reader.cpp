/*
 * Reads the skin weights of one vertex. SkinInterface gets the modifier's ISkin when built and
 * gives it back when destroyed, so each throw in readSkin still returns it. readSkin makes two
 * passes: the first picks which assignments to keep, and the second maps each kept bone through
 * the registry to its position in the skin node's bone list.
 */
#include "meshes/skin_reader.h"

#include <string>

#include "kx/exception.h"

SkinInterface::SkinInterface(Modifier* modifier)
    : modifier_(modifier), skin_(modifier ? static_cast<ISkin*>(modifier->GetInterface(I_SKIN)) : nullptr) {}

SkinInterface::~SkinInterface() {
    if (skin_)
        modifier_->ReleaseInterface(I_SKIN, skin_);
}

void readSkin(const BonesRegistry& bones, INode* node, Modifier* skinModifier, std::uint32_t vertex,
              const model::SkinNode* skinNode, std::array<std::uint8_t, 4>& boneIndices,
              std::array<float, 4>& weights) {
    const SkinInterface skin(skinModifier);
    if (!skin.get())
        throw kx::ExtException("No skin.", __FILE__, __LINE__);
    ISkinContextData* context = skin.get()->GetContextInterface(node);
    if (!context)
        throw kx::ExtException("No skin context.", __FILE__, __LINE__);

    const int v = int(vertex);
    int kept[4];
    int keptCount = 0;
    const int assigned = context->GetNumAssignedBones(v);
    for (int j = 0; j < assigned; ++j) {
        // The negated test also drops NaN weights. Counting goes on past four only so that the
        // error can give the full number: six heavy assignments give "now 6".
        if (!(context->GetBoneWeight(v, j) > 1e-5f))
            continue;
        if (keptCount < 4)
            kept[keptCount] = j;
        ++keptCount;
    }
    if (keptCount > 4)
        throw kx::ExtException("Only 4 bones could affect vertex, now " + std::to_string(keptCount), __FILE__,
                               __LINE__);

    const BonesRegistry::Indices& skinBones = bones.findSkinBones(skinNode);
    weights = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < keptCount; ++k) {
        const int bone = context->GetAssignedBone(v, kept[k]);
        // A negative bone leaves this slot's weight at the zero set above.
        if (bone < 0)
            continue;
        const std::uint32_t registryIndex = bones.indexOf(skin.get()->GetBone(bone));
        for (std::size_t p = 0; p < skinBones.size(); ++p) {
            if (skinBones[p] == registryIndex) {
                boneIndices[k] = std::uint8_t(p);
                break;
            }
        }
        weights[k] = context->GetBoneWeight(v, kept[k]);
    }
}
