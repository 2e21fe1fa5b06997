// Materials of the model: the shared base (name, blending, uniforms, shadow flags) and model::PropertiesSet
// with 19 texture slots, the vertex format its meshes carry and the texture-coordinate channels. Materials
// are counted (kx::Ptr); a copy starts unreferenced and shares the uniform objects. Slot numbers are not
// checked. One thread at a time; only the count is atomic.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "binary_file.h"
#include "kx/containers.h"
#include "kx/ptr.h"
#include "kx/shared.h"
#include "property_list.h"
#include "vertex_semantic.h"

namespace model {

struct Texture {
    Texture();
    // A copy gets the identity matrix; assignment leaves the target's matrix alone.
    Texture(const Texture& other);
    Texture& operator=(const Texture& other);

    // Names byte for byte, the five words, and every matrix element within 1e-5.
    bool equals(const Texture& other) const;
    void clear() { name.clear(); }
    bool isSet() const { return !name.empty(); }
    // extra3, lower-cased name, addressU, addressV, extra1, extra2, the 16 matrix floats.
    void write(io::IBinaryFileW& out) const;

    std::string name;
    float matrix[16];
    std::uint32_t addressU = 2;
    std::uint32_t addressV = 2;
    std::uint32_t extra1 = 10;
    std::uint32_t extra2 = 6;
    std::uint32_t extra3 = 0xFFFFFFFFu;
};

inline constexpr std::uint32_t kNoChannel = 0xFFFFFFFFu;

// Semantic to semantic, as the texture-coordinate renumbering speaks.
struct SemanticHash {
    std::size_t operator()(std::uint32_t key) const noexcept;
};
using SemanticMap = kx::unordered_map<std::uint32_t, std::uint32_t, SemanticHash>;

struct TextureChannels {
    static constexpr std::uint32_t kCount = 13;

    TextureChannels();
    bool equals(const TextureChannels& other) const { return entries == other.entries; }
    // The first slot reading that set, or -1.
    int indexOf(std::uint32_t channel) const;
    // Used entries whose semantic (4 + entry) is a key become the mapped semantic minus 4.
    void remap(const SemanticMap& map);
    // Renumbers the used sets 0, 1, ... by first appearance; returns old semantic -> new semantic.
    SemanticMap compact();
    // u32 13, then the entries.
    void write(io::IBinaryFileW& out) const;

    std::uint32_t& operator[](std::size_t slot) { return entries[slot]; }
    std::uint32_t operator[](std::size_t slot) const { return entries[slot]; }

    kx::array<std::uint32_t, kCount> entries;
};

struct VertexFormat {
    VertexFormat();
    bool equals(const VertexFormat& other) const { return counts == other.counts; }
    // Floats per vertex.
    std::uint32_t getVertexSize() const;
    // u32 27, then the counts as bytes.
    void write(io::IBinaryFileW& out) const;

    // Checked: an id of 27 or more throws std::out_of_range.
    std::uint8_t& operator[](std::size_t semantic) { return counts[semantic]; }
    std::uint8_t operator[](std::size_t semantic) const { return counts[semantic]; }

    kx::array<std::uint8_t, kVertexSemanticCount> counts;
};

class BaseMaterial : public kx::Shared {
public:
    BaseMaterial() = default;
    BaseMaterial(const BaseMaterial& other) = default;
    BaseMaterial& operator=(const BaseMaterial&) = delete;

    PropertyList& getUniforms() { return uniforms; }
    const PropertyList& getUniforms() const { return uniforms; }
    void setName(const char* text) { name = text ? text : ""; }
    // The argument of every animated uniform that has one.
    void forEachArgument(std::function<void(std::uint32_t)> function) const;

    std::string name;
    std::uint32_t blending = 0;
    PropertyList uniforms;
    std::uint8_t depthBias = 0;
    std::uint8_t shadowCaster = 1;
    std::uint8_t onlyShadowCaster = 0;
};

class PropertiesSet : public BaseMaterial {
public:
    static constexpr std::uint32_t kTextureSlots = 19;

    PropertiesSet() = default;
    PropertiesSet(const PropertiesSet& other) = default;

    // Everything but culling and the count; unused slots match whatever they hold.
    bool equals(const PropertiesSet& other) const;
    void setMaterialName(const std::string& text) { materialName = text; }
    void setCulling(std::uint8_t value) { culling = value; }
    Texture& getTexture(std::uint32_t slot) { return textures[slot]; }
    const Texture& getTexture(std::uint32_t slot) const { return textures[slot]; }
    // The slot keeps its matrix.
    void setTexture(std::uint32_t slot, const Texture& texture) { textures[slot] = texture; }
    // The material's record of the model file (written by the file writer, io/10). A specular texture
    // next to a metal-roughness one is dropped from the material for good.
    void write(io::IBinaryFileW& out);

    std::uint8_t culling = 1;
    Texture textures[kTextureSlots];
    VertexFormat vertexFormat;
    TextureChannels textureChannels;
    std::string materialName;
    std::uint8_t decal = 0;
    std::uint8_t billboard = 0;
    std::uint32_t billboardValue1 = 0;
    std::uint32_t billboardValue2 = 6;
};

using MaterialPtr = kx::Ptr<BaseMaterial>;

}  // namespace model
