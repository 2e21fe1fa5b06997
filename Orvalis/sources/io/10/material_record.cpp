#include "binary_io.h"
#include "material.h"

namespace model {

namespace {

constexpr std::uint32_t kSpecularSlot = 2;
constexpr std::uint32_t kMetalRoughnessSlot = 13;

}  // namespace

void PropertiesSet::write(io::IBinaryFileW& out) {
    const std::size_t start = out.tell();

    out.writeString("BLENDING");
    io::writeUInt8(out, static_cast<std::uint8_t>(blending));
    out.writeString("DEPTH_BIAS");
    io::writeUInt32(out, depthBias ? 1 : 0);
    out.writeString("VERTEX_FORMAT");
    vertexFormat.write(out);
    out.writeString("TEXTURE_COORDINATES_CHANNELS");
    textureChannels.write(out);
    out.writeString("MATERIAL_NAME");
    out.writeString(materialName);
    out.writeString("NAME");
    out.writeString(name);
    out.writeString("SHADOWS");
    io::writeUInt8(out, static_cast<std::uint8_t>((shadowCaster ? 1 : 0) + (onlyShadowCaster ? 4 : 0)));

    // The metal-roughness map replaces the specular one.
    if (textures[kSpecularSlot].isSet() && textures[kMetalRoughnessSlot].isSet())
        textures[kSpecularSlot].clear();
    std::uint32_t used = 0;
    for (const Texture& texture : textures)
        used += texture.isSet() ? 1 : 0;
    out.writeString("TEXTURES");
    io::writeUInt32(out, used);
    for (std::uint32_t slot = 0; slot < kTextureSlots; ++slot) {
        if (!textures[slot].isSet())
            continue;
        io::writeUInt32(out, slot);
        textures[slot].write(out);
    }

    out.writeString("UNIFORMS");
    writeStaticProperties(uniforms, out);
    out.writeString("ANIMATED_UNIFORMS");
    writeAnimatedProperties(uniforms, out);

    std::uint32_t sections = 10;
    if (billboard) {
        out.writeString("BILLBOARD");
        io::writeUInt8(out, static_cast<std::uint8_t>(billboardValue1));
        io::writeUInt8(out, static_cast<std::uint8_t>(billboardValue2));
        ++sections;
    }
    if (decal != 0) {
        out.writeString("DECAL");
        io::writeUInt8(out, decal);
        ++sections;
    }

    // The count goes in front of the sections: the stream inserts it there.
    const std::size_t end = out.tell();
    out.seek(start);
    io::writeUInt32(out, sections);
    out.seek(end + 4);
}

}  // namespace model
