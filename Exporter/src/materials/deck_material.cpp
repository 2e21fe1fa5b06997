/*
 * Converts a deck material by reading its first parameter block. Each of the eight bitmap
 * parameters is found by display name, turned into a lower-case file base name and stored in the
 * slot of the same index. The fixed channel entries, channel list and vertex format are then set.
 * A missing or unset bitmap stops the conversion with an empty result and two messages: one naming
 * the cause, one naming the slot.
 */
#include "materials/deck_material.h"

#include <array>
#include <string>

#include "errors/export_errors.h"
#include "kx/utf8.h"
#include "materials/map_textures.h"

namespace {

// The index in this array is the texture slot the bitmap goes to, so the order decides the slot
// layout.
constexpr std::array<const MCHAR*, 8> kDeckBitmaps = {
    u"BaseColorTiledMap", u"NormalTiledMap", u"RoughnessMetallicTiledMap", u"BaseColorMap",
    u"RoughnessMetallicMap", u"RainMaskMap", u"DamageMask", u"DamageMap"};

// Channel entry and texture-coordinate set of the slots that use one: Diffuse, NormalMap and Specular read set 0;
// Decal, Dirt, PuddlesMap and SnowMap read set 1.
constexpr std::array<std::pair<int, std::uint32_t>, 7> kDeckChannels = {
    {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {6, 1}, {7, 1}}};

// The first parameter whose display name is exactly the name; -1 when there is none.
int findParamByLocalName(IParamBlock2* block, const MCHAR* name) {
    for (int i = 0; i < block->NumParams(); ++i) {
        const ParamID id = block->IndextoID(i);
        if (block->GetLocalName(id, -1, true) == name)
            return id;
    }
    return -1;
}

bool getDeckTexture(IParamBlock2* block, const MCHAR* parameter, const std::string& materialName,
                    const std::string& nodeName, model::Texture& texture) {
    // Clearing first means that any failed lookup leaves the texture without a name.
    texture.clear();
    const std::string name = wide_to_utf8(parameter);
    const int id = findParamByLocalName(block, parameter);
    if (id < 0) {
        logExportError("Deck material misses '%s'. Material: '%s', node '%s'. File: %s:%d.", name.c_str(),
                       materialName.c_str(), nodeName.c_str(), __FILE__, __LINE__);
        return false;
    }
    // Reads the bitmap value at time 0 and table index 0.
    PBBitmap* bitmap = block->GetBitmap(ParamID(id), 0, 0);
    if (!bitmap) {
        logExportError("'%s' is not set. Material: '%s', node '%s'. File: %s:%d.", name.c_str(),
                       materialName.c_str(), nodeName.c_str(), __FILE__, __LINE__);
        return false;
    }
    // A path with no base part, such as an empty one, gives an empty name and is rejected below.
    texture.name = utf8_tolower(getMapBaseName(bitmap->bi.Name()).c_str());
    if (texture.name.empty()) {
        logExportError("'%s' is not set as bitmap. Material: '%s', node '%s'. File: %s:%d.", name.c_str(),
                       materialName.c_str(), nodeName.c_str(), __FILE__, __LINE__);
        return false;
    }
    return true;
}

}  // namespace

MaterialConversion createDeckMaterial(Mtl* host, INode* node) {
    // A null node is allowed; the messages then name an empty node.
    const std::string nodeName = node ? wide_to_utf8(node->GetName()) : std::string();
    const std::string materialName = wide_to_utf8(host->GetName().c_str());
    // Only block 0 is read; a material with no blocks is reported as empty.
    IParamBlock2* block = host->NumParamBlocks() == 0 ? nullptr : host->GetParamBlock(0);
    if (!block) {
        logExportError("Deck material is empty. Material: '%s', node '%s'. File: %s:%d.", materialName.c_str(),
                       nodeName.c_str(), __FILE__, __LINE__);
        return {};
    }

    MaterialConversion result;
    result.material = kx::Ptr<model::PropertiesSet>(new model::PropertiesSet());
    model::PropertiesSet& material = *result.material;
    material.materialName = "deck_material";
    material.name = materialName;
    // slot indexes both kDeckBitmaps and the material's texture slots, so bitmap k lands in slot
    // k.
    for (std::uint32_t slot = 0; slot < kDeckBitmaps.size(); ++slot) {
        model::Texture texture;
        if (!getDeckTexture(block, kDeckBitmaps[slot], materialName, nodeName, texture)) {
            logExportError("%s is not set. Material: '%s', node '%s'. File: %s:%d.",
                           wide_to_utf8(kDeckBitmaps[slot]).c_str(), materialName.c_str(), nodeName.c_str(),
                           __FILE__, __LINE__);
            // Returning early drops the partly filled material, so a caller never gets a deck
            // material with some slots unset.
            return {};
        }
        material.setTexture(slot, texture);
    }
    // Entry 5 is not assigned here and keeps whatever the new PropertiesSet holds.
    for (const auto& [entry, set] : kDeckChannels)
        material.textureChannels[entry] = set;
    // Host channels 1 and 2 feed TEXCOORD0 and TEXCOORD1, the sets 0 and 1 that kDeckChannels
    // assigns.
    result.channels = {1, 2};
    for (model::VertexSemantic semantic : {model::Normal0, model::Tangent0, model::Binormal0})
        material.vertexFormat[semantic] = 3;
    material.vertexFormat[model::Position0] = 4;
    // Two coordinate sets are declared because the channel entries above use sets 0 and 1.
    material.vertexFormat[model::TexCoord0] = 2;
    material.vertexFormat[model::TexCoord0 + 1] = 2;
    return result;
}
