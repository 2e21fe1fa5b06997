/*
 * Rewrites each mesh render node's texture-coordinate sets and its material's channels so that
 * they match. optimizeTextureChannels gives the node a private material copy, drops repeated sets,
 * re-reads the format from the vertices, drops sets no channel names, then compacts the channels
 * and moves the sets to their new numbers. It checks bounds and vertex size between these steps,
 * and the utils helpers edit only the vertices, format and channels passed to them.
 */
#include "utils/texture_channels.h"

#include <cmath>
#include <utility>

#include "kx/exception.h"

namespace model {
namespace {

constexpr std::uint32_t kTexCoordSets = 16;
constexpr std::uint32_t kCheckedChannels = 8;
constexpr float kSameTexcoord = 0.001f;

}  // namespace
}  // namespace model

namespace model::utils {

namespace {

// Sets with different component counts or lengths never match, and the negated test makes a NaN in
// either set count as a difference.
bool sameTexcoords(const VertexAttribute& a, const VertexAttribute& b) {
    if (a.size != b.size || a.data.size() != b.data.size())
        return false;
    for (std::size_t i = 0; i < a.data.size(); ++i) {
        if (!(std::fabs(a.data[i] - b.data[i]) <= kSameTexcoord))
            return false;
    }
    return true;
}

void checkVertexSize(const VertexFormat& format, const Vertices& vertices) {
    if (format.getVertexSize() != vertices.getVertexSize())
        throw kx::ExtException("Wrong vertex size.", __FILE__, __LINE__);
}

}  // namespace

std::uint32_t removeDuplicateTexcoords(Vertices& vertices, TextureChannels& channels) {
    kx::vector<std::uint32_t> kept;
    SemanticMap duplicates;
    // Each set is compared only with sets kept so far, so equal sets all map to the first kept
    // one; for example, if sets 0, 1 and 2 are equal, 1 and 2 both map to 0.
    for (std::uint32_t semantic = TexCoord0; semantic <= TexCoord15; ++semantic) {
        const VertexAttribute* set = vertices.findAttribute(semantic);
        if (!set)
            continue;
        bool repeated = false;
        for (std::uint32_t earlier : kept) {
            if (sameTexcoords(*vertices.findAttribute(earlier), *set)) {
                duplicates[semantic] = earlier;
                repeated = true;
                break;
            }
        }
        if (repeated)
            vertices.erase(semantic);
        else
            kept.push_back(semantic);
    }
    // Channels naming a dropped set are pointed at the kept one; the map stays empty when nothing
    // repeats.
    channels.remap(duplicates);
    return static_cast<std::uint32_t>(duplicates.size());
}

void removeUnusedTexcoords(Vertices& vertices, VertexFormat& format, const TextureChannels& channels) {
    for (std::uint32_t set = 0; set < kTexCoordSets; ++set) {
        // A set counts as present by its nonzero count in the format, not by having an attribute
        // in the vertices.
        if (format[TexCoord0 + set] != 0 && channels.indexOf(set) < 0) {
            vertices.erase(TexCoord0 + set);
            format[TexCoord0 + set] = 0;
        }
    }
    checkVertexSize(format, vertices);
}

void remapTexcoords(const SemanticMap& map, Vertices& vertices, VertexFormat& format) {
    // A set that keeps its number stays as it is, and the others move without a copy of their data: a
    // copy of the whole vertex set cost as much as a pass over a large mesh.
    VertexFormat newFormat = format;
    kx::vector<std::pair<std::uint32_t, VertexAttribute>> moved;
    for (const auto& [from, to] : map) {
        if (from == to)
            continue;
        // Every source and target count is cleared first, so in a swap such as 0 to 1 and 1 to 0
        // neither old count survives; the second loop then fills each target from the old format.
        newFormat[from] = 0;
        newFormat[to] = 0;
    }
    for (const auto& [from, to] : map) {
        if (from == to)
            continue;
        if (VertexAttribute* attribute = vertices.findAttribute(from))
            moved.emplace_back(to, std::move(*attribute));
        newFormat[to] = format[from];
    }
    // Erasing both ends drops the moved-from attributes and anything a target held before, while
    // sets outside the map are untouched.
    for (const auto& [from, to] : map) {
        if (from == to)
            continue;
        vertices.erase(from);
        vertices.erase(to);
    }
    // Placement comes last, so no target is erased after it has been filled.
    for (auto& [to, attribute] : moved)
        vertices[to] = std::move(attribute);
    format = newFormat;
    checkVertexSize(format, vertices);
}

}  // namespace model::utils

namespace model {

void optimizeTextureChannels(RootNode* root, std::uint32_t& removedCount) {
    removedCount = 0;
    for (const Ref<BaseRenderNode>& node : root->renderNodes) {
        auto* mesh = dynamic_cast<BaseMeshRenderNode*>(node.get());
        const auto* shared = dynamic_cast<const PropertiesSet*>(node->material.get());
        if (!mesh || !shared)
            continue;
        // The node's own copy: the changes below must not reach other nodes of the same material.
        kx::Ptr<PropertiesSet> material(new PropertiesSet(*shared));
        node->setMaterial(material);
        Vertices& vertices = mesh->getVertices();
        TextureChannels& channels = material->textureChannels;
        removedCount += utils::removeDuplicateTexcoords(vertices, channels);
        // The format is re-read from the vertices so that the sets just erased are gone from it
        // before the unused-set pass.
        vertices.getFormat(material->vertexFormat);
        utils::removeUnusedTexcoords(vertices, material->vertexFormat, channels);
        // A channel past the last set would renumber some other attribute (or none) as texture coordinates.
        for (std::uint32_t set : channels.entries) {
            if (set != kNoChannel && set >= kTexCoordSets)
                throw kx::ExtException("Broken texture channels", __FILE__, __LINE__);
        }
        // When the returned renumbering is empty, the sets keep their numbers and no remap runs.
        const SemanticMap renumbered = channels.compact();
        if (!renumbered.empty())
            utils::remapTexcoords(renumbered, vertices, material->vertexFormat);
        // Only the first kCheckedChannels slots are checked: each named set must be in range and
        // have a nonzero count in the final format.
        for (std::uint32_t slot = 0; slot < kCheckedChannels; ++slot) {
            const std::uint32_t set = channels[slot];
            if (set == kNoChannel)
                continue;
            if (set >= TextureChannels::kCount)
                throw kx::ExtException("Broken texture channels", __FILE__, __LINE__);
            if (material->vertexFormat[TexCoord0 + set] == 0)
                throw kx::ExtException("Empty texture channel", __FILE__, __LINE__);
        }
        // The size is compared again after any remap, and also when no remap ran.
        if (material->vertexFormat.getVertexSize() != vertices.getVertexSize())
            throw kx::ExtException("Wrong vertex size.", __FILE__, __LINE__);
    }
}

}  // namespace model
