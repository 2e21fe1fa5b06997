/*
 * getMaterial first checks the per-host cache, then converts by class, then searches converted_
 * for an equal material with an equal channel list before storing a new entry. getTextureChannels
 * finds entries by pointer identity. The cache holds indexes into converted_, so clear empties
 * both together.
 */
#include "materials/mtl_keeper.h"

#include "materials/attrib_material.h"
#include "materials/deck_material.h"

namespace {

// The class id with parts 3 and 0, converted the same way as the Standard class.
constexpr Class_ID kStandardWithAttribute{3, 0};

MaterialConversion convert(Mtl* material, std::uint32_t objectKind, const char* nodeClassName, INode* node) {
    const Class_ID cid = material->ClassID();
    if (cid == STANDARD_MTL_CLASS_ID || cid == kStandardWithAttribute)
        return createAttribMaterial(material, objectKind, nodeClassName, node);
    if (cid == DECK_MTL_CLASS_ID)
        return createDeckMaterial(material, node);
    return {};
}

}  // namespace

model::MaterialPtr MtlKeeper::getMaterial(Mtl* material, std::uint32_t objectKind, const char* nodeClassName,
                                          INode* node) {
    // Refused before any conversion or caching takes place.
    if (!material || material->ClassID() == MULTI_CLASS_ID)
        return {};
    if (auto cached = materialCache_.find(material); cached != materialCache_.end())
        return converted_[cached->second].material;

    MaterialConversion conversion = convert(material, objectKind, nodeClassName, node);
    // Failures are not cached, so the next request converts again and logs again.
    if (!conversion.material)
        return {};
    // Sharing needs the channel lists to agree too: the geometry reads its texture coordinates through them.
    for (std::size_t i = 0; i < converted_.size(); ++i) {
        if (converted_[i].material->equals(*conversion.material) && converted_[i].channels == conversion.channels) {
            materialCache_.emplace(material, i);
            return converted_[i].material;
        }
    }
    // The index is taken before push_back so that it names the new entry.
    materialCache_.emplace(material, converted_.size());
    converted_.push_back(std::move(conversion));
    return converted_.back().material;
}

void MtlKeeper::getTextureChannels(const model::BaseMaterial* material, kx::vector<std::uint32_t>& out) const {
    out.clear();
    for (const MaterialConversion& entry : converted_) {
        // Compared by pointer: a separate but equal material object does not match.
        if (entry.material.get() == material) {
            out = entry.channels;
            return;
        }
    }
}

void MtlKeeper::clear() {
    materialCache_.clear();
    converted_.clear();
}
