/*
 * Texture, texture-channel, vertex-format and material-comparison routines behind the material
 * types. A texture's 4x4 matrix is set to identity on construction and on copy and is never
 * copied, so a copied texture compares and writes with identity until its matrix is set again.
 * TextureChannels rewrites its set numbers through a SemanticMap keyed by TexCoord0 plus the set
 * number and hashed by SemanticHash.
 */
#include "material.h"

#include <cmath>
#include <cstring>

#include "binary_io.h"
#include "kx/utf8.h"

namespace model {

namespace {

// Indices 0, 5, 10 and 15 are the ones with i % 5 == 0, the diagonal of a 4x4 matrix stored as 16
// floats.
void setIdentity(float (&m)[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

}  // namespace

Texture::Texture() { setIdentity(matrix); }

Texture::Texture(const Texture& other)
    : name(other.name),
      addressU(other.addressU),
      addressV(other.addressV),
      extra1(other.extra1),
      extra2(other.extra2),
      extra3(other.extra3) {
    setIdentity(matrix);
}

Texture& Texture::operator=(const Texture& other) {
    name = other.name;
    addressU = other.addressU;
    addressV = other.addressV;
    extra1 = other.extra1;
    extra2 = other.extra2;
    extra3 = other.extra3;
    return *this;
}

bool Texture::equals(const Texture& other) const {
    if (name != other.name || addressU != other.addressU || addressV != other.addressV || extra1 != other.extra1 ||
        extra2 != other.extra2 || extra3 != other.extra3)
        return false;
    // A difference up to 1e-5 still counts as equal, e.g. 1.0 against 1.000005.
    for (int i = 0; i < 16; ++i) {
        // Written so that a NaN fails.
        if (!(std::fabs(matrix[i] - other.matrix[i]) <= 1e-5f))
            return false;
    }
    return true;
}

void Texture::write(io::IBinaryFileW& out) const {
    io::writeUInt32(out, extra3);
    // The name is lower-cased only here, so names that differ only in case are written alike
    // though equals tells them apart.
    out.writeString(utf8_tolower(name.c_str()));
    io::writeUInt32(out, addressU);
    io::writeUInt32(out, addressV);
    io::writeUInt32(out, extra1);
    io::writeUInt32(out, extra2);
    io::writeMatrixf(out, matrix);
}

// 64-bit FNV-1a over the key's four bytes, lowest byte first; where size_t is 32 bits the cast
// keeps the low half.
std::size_t SemanticHash::operator()(std::uint32_t key) const noexcept {
    std::uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < 4; ++i) {
        hash ^= (key >> (8 * i)) & 0xFFu;
        hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

TextureChannels::TextureChannels() { entries.fill(kNoChannel); }

int TextureChannels::indexOf(std::uint32_t channel) const {
    for (std::uint32_t k = 0; k < kCount; ++k) {
        if (entries[k] == channel)
            return static_cast<int>(k);
    }
    return -1;
}

void TextureChannels::remap(const SemanticMap& map) {
    for (std::uint32_t& entry : entries) {
        // A used set whose semantic has no key in the map keeps its number.
        if (entry == kNoChannel)
            continue;
        if (auto it = map.find(TexCoord0 + entry); it != map.end())
            entry = it->second - TexCoord0;
    }
}

// With entries {2, unused, 2, 5, rest unused}, the first pass maps TexCoord0+2 to TexCoord0+0 and
// TexCoord0+5 to TexCoord0+1, and the second rewrites the entries to {0, unused, 0, 1, rest
// unused}.
SemanticMap TextureChannels::compact() {
    SemanticMap map(8);
    map.max_load_factor(1.0f);
    std::uint32_t next = 0;
    for (std::uint32_t entry : entries) {
        if (entry != kNoChannel && map.find(TexCoord0 + entry) == map.end())
            map[TexCoord0 + entry] = TexCoord0 + next++;
    }
    // Every used entry got a key in the first pass, so at cannot throw here.
    for (std::uint32_t& entry : entries) {
        if (entry != kNoChannel)
            entry = map.at(TexCoord0 + entry) - TexCoord0;
    }
    return map;
}

void TextureChannels::write(io::IBinaryFileW& out) const {
    io::writeUInt32(out, kCount);
    for (std::uint32_t entry : entries)
        io::writeUInt32(out, entry);
}

VertexFormat::VertexFormat() { counts.fill(0); }

std::uint32_t VertexFormat::getVertexSize() const {
    std::uint32_t sum = 0;
    for (std::uint8_t count : counts)
        sum += count;
    return sum;
}

void VertexFormat::write(io::IBinaryFileW& out) const {
    io::writeUInt32(out, kVertexSemanticCount);
    out.write(counts.data(), counts.size());
}

void BaseMaterial::forEachArgument(std::function<void(std::uint32_t)> function) const {
    forEachPropertyArgument(uniforms, function);
}

bool PropertiesSet::equals(const PropertiesSet& other) const {
    if (name != other.name || blending != other.blending || !vertexFormat.equals(other.vertexFormat) ||
        !textureChannels.equals(other.textureChannels) || materialName != other.materialName ||
        depthBias != other.depthBias || shadowCaster != other.shadowCaster ||
        onlyShadowCaster != other.onlyShadowCaster || decal != other.decal || billboard != other.billboard ||
        billboardValue1 != other.billboardValue1 || billboardValue2 != other.billboardValue2)
        return false;
    // Two unset slots match whatever their matrices and words hold; once either side is set, the
    // whole texture must be equal.
    for (std::uint32_t slot = 0; slot < kTextureSlots; ++slot) {
        const Texture& a = textures[slot];
        const Texture& b = other.textures[slot];
        if (!a.equals(b) && (a.isSet() || b.isSet()))
            return false;
    }
    return equalProperties(uniforms, other.uniforms);
}

}  // namespace model
