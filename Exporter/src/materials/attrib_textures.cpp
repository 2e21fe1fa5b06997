#include "materials/attrib_textures.h"

#include <algorithm>
#include <cmath>

#include "errors/export_errors.h"
#include "materials/map_textures.h"
#include "materials/texture_slots.h"
#include "materials/uniform_text.h"

namespace {

constexpr std::size_t kMaxTexCoordSets = 8;

bool isIdentity(const float (&matrix)[16]) {
    for (int i = 0; i < 16; ++i) {
        const float identity = i % 5 == 0 ? 1.0f : 0.0f;
        if (!(std::fabs(matrix[i] - identity) <= 1e-6f))
            return false;
    }
    return true;
}

}  // namespace

bool setupTextures(Mtl* host, const IMaterialDesc& desc, model::PropertiesSet& material, std::string& uniformText,
                   kx::vector<std::uint32_t>& channels) {
    uniformText.clear();
    channels.clear();
    TextureUniform record;
    for (std::uint32_t i = 0; i < desc.getTextureCount(); ++i) {
        desc.getTexture(i, record);
        Texmap* map = findMaterialTexmap(host, record.tex, record.channel);
        if (!map || map->GetMapChannel() < 1)
            continue;
        const int slot = textureSlotIndex(record.name);
        if (slot < 0) {
            logExportError("Unknown texture slot name %s. Material: %s. File: %s:%d.", record.name.c_str(),
                           material.name.c_str(), __FILE__, __LINE__);
            return false;
        }
        model::Texture& texture = material.getTexture(slot);
        fillTextureFromMap(map, texture);
        if (!texture.isSet())
            continue;
        if (const int entry = textureChannelIndex(record.name); entry >= 0) {
            const auto hostChannel = static_cast<std::uint32_t>(map->GetMapChannel());
            const auto listed = std::find(channels.begin(), channels.end(), hostChannel);
            std::uint32_t set = std::uint32_t(listed - channels.begin());
            // A transformed texture reuses its channel's set; an untransformed one gets a set of its own.
            if (listed == channels.end() || isIdentity(texture.matrix)) {
                channels.push_back(hostChannel);
                if (channels.size() > kMaxTexCoordSets) {
                    logExportError("Too much texture coordinates channels in material: %s. The maximal number of "
                                   "texture coordinates channels is %d.\tFile: %s:%d.",
                                   material.name.c_str(), int(kMaxTexCoordSets), __FILE__, __LINE__);
                    return false;
                }
                set = std::uint32_t(channels.size() - 1);
            }
            material.textureChannels[entry] = set;
        }
        appendUniformText(uniformText, record.uniforms);
    }
    for (std::size_t k = 0; k < channels.size(); ++k)
        material.vertexFormat[model::TexCoord0 + k] = 2;
    return true;
}
