/*
 * Fills a material's texture slots from the attribute's texture list, and shares texture
 * coordinate sets among textures where it can. Two textures share a set only when they read the
 * same host channel through the same matrix. The host channels of the sets come back in channels,
 * in creation order, and each texture stores its set index. It fails on an unknown slot name or on
 * too many sets.
 */
#include "materials/attrib_textures.h"

#include <array>
#include <cmath>

#include "errors/export_errors.h"
#include "materials/map_textures.h"
#include "materials/texture_slots.h"
#include "materials/uniform_text.h"

namespace {

// There is at most one vertex texture coordinate slot per set.
constexpr std::size_t kMaxTexCoordSets = 8;

using SetMatrix = std::array<float, 16>;

bool sameMatrix(const SetMatrix& a, const float (&b)[16]) {
    for (int i = 0; i < 16; ++i) {
        // The comparison is written negated so that a NaN element makes the matrices differ.
        if (!(std::fabs(a[i] - b[i]) <= 1e-6f))
            return false;
    }
    return true;
}

// The set that reads the channel through the matrix; channels.size() when none does.
std::size_t findSet(const kx::vector<std::uint32_t>& channels, const kx::vector<SetMatrix>& matrices,
                    std::uint32_t channel, const float (&matrix)[16]) {
    std::size_t set = 0;
    while (set < channels.size() && !(channels[set] == channel && sameMatrix(matrices[set], matrix)))
        ++set;
    return set;
}

}  // namespace

bool setupTextures(Mtl* host, const IMaterialDesc& desc, model::PropertiesSet& material, std::string& uniformText,
                   kx::vector<std::uint32_t>& channels) {
    uniformText.clear();
    channels.clear();
    TextureUniform record;
    kx::vector<SetMatrix> matrices;
    for (std::uint32_t i = 0; i < desc.getTextureCount(); ++i) {
        desc.getTexture(i, record);
        Texmap* map = findMaterialTexmap(host, record.tex, record.channel);
        // A map on a channel below 1 is skipped, and it adds no uniforms.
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
        // A map that filled nothing contributes no set and no uniform text.
        if (!texture.isSet())
            continue;
        // Only slots with a channel entry take a coordinate set; others still add their uniform
        // text.
        if (const int entry = textureChannelIndex(record.name); entry >= 0) {
            const auto hostChannel = static_cast<std::uint32_t>(map->GetMapChannel());
            // A set's coordinates are baked through one matrix, so only a texture that reads the same channel
            // through the same matrix can share it.
            const std::size_t set = findSet(channels, matrices, hostChannel, texture.matrix);
            // For example, two channel 1 textures with equal matrices share set 0, and a third
            // with another matrix opens set 1.
            if (set == channels.size()) {
                channels.push_back(hostChannel);
                // The check runs after the push, so it is the ninth distinct pair that fails.
                if (channels.size() > kMaxTexCoordSets) {
                    logExportError("Too much texture coordinates channels in material: %s. The maximal number of "
                                   "texture coordinates channels is %d.\tFile: %s:%d.",
                                   material.name.c_str(), int(kMaxTexCoordSets), __FILE__, __LINE__);
                    return false;
                }
                matrices.push_back(std::to_array(texture.matrix));
            }
            // This stores the set index, not the host channel.
            material.textureChannels[entry] = std::uint32_t(set);
        }
        appendUniformText(uniformText, record.uniforms);
    }
    for (std::size_t k = 0; k < channels.size(); ++k)
        material.vertexFormat[model::TexCoord0 + k] = 2;
    return true;
}
