/*
 * textureUniformsReport checks each texture uniform of a description against the host material's
 * map slots through servesTexture. It then sorts the records' text into a used part and an unused
 * part. showTextureUniforms finds the scene material that carries a given attribute and shows that
 * report in a message box, converted from UTF-8.
 */
#include "texture_uniforms_report.h"

#include "host/interface.h"
#include "host/texmap.h"
#include "kx/utf8.h"
#include "material_attrib_ops.h"
#include "win32/message_box.h"

namespace {

// Only A to Z are lowered, so the bytes of multibyte UTF-8 characters must match exactly. Strings
// of different length are unequal at once.
bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Matches slots as the exporter does when it looks a texture up, so the report never calls an exported texture
// unused.
bool servesTexture(MtlBase& material, const TextureUniform& texture) {
    // The first slot that matches by name and is switched on decides, since every path past the
    // check returns. A later slot with the same name is never examined.
    for (int slot = 0; slot < material.NumSubTexmaps(); ++slot) {
        if (!equalsIgnoringAsciiCase(wide_to_utf8(material.GetSubTexmapSlotName(slot, true).c_str()), texture.tex) ||
            !material.SubTexmapOn(slot))
            continue;
        Texmap* map = material.GetSubTexmap(slot);
        // A matching slot that holds no map serves nothing.
        if (!map)
            return false;
        // A map without sub-maps serves only channel 0.
        if (map->NumSubTexmaps() == 0)
            return texture.channel == 0;
        // Otherwise channel n is served by sub-map 2n: channel 1 needs sub-map 2 to exist and be
        // non-null, so the map needs at least three sub-maps. The product is formed in 64 bits so
        // it cannot wrap before the bounds check, and the int cast happens only after that check.
        const std::uint64_t layer = 2ull * texture.channel;
        return layer < std::uint64_t(map->NumSubTexmaps()) && map->GetSubTexmap(int(layer));
    }
    return false;
}

std::string recordText(const TextureUniform& texture) {
    return "------ uniforms of '" + texture.name + "' ------\r\n" + texture.uniforms;
}

}  // namespace

// Used records are joined with CRLF, with none before the first; each unused record gets a leading
// CRLF. With used A and B and unused C, the result is A, CRLF, B, two CRLFs, the heading, CRLF,
// then CRLF and C. The heading appears even when the description has no textures.
std::string textureUniformsReport(const IMaterialDesc& desc, MtlBase& material) {
    std::string used, unused;
    // One object is reused for every index; getTexture overwrites its fields each time.
    TextureUniform texture;
    for (std::size_t i = 0; i < desc.getTextureCount(); ++i) {
        desc.getTexture(std::uint32_t(i), texture);
        if (servesTexture(material, texture))
            used += (used.empty() ? "" : "\r\n") + recordText(texture);
        else
            unused += "\r\n" + recordText(texture);
    }
    return used + "\r\n\r\n=========== UNUSED UNIFORMS ===========\r\n" + unused;
}

void showTextureUniforms(HWND owner, MaterialAttrib* attrib) {
    MtlBaseLib* materials = GetCOREInterface()->GetSceneMtls();
    for (int i = 0; i < materials->Count(); ++i) {
        MtlBase* material = (*materials)[i];
        // Matches by pointer, so only the attribute object itself counts, and the first scene
        // material carrying it is reported.
        if (material && getMaterialAttrib(material) == attrib) {
            const std::string report = textureUniformsReport(*attrib->getDesc(), *material);
            MessageBoxW(owner, utf8_to_wide(report.c_str()).c_str(), u"Texture uniforms", MB_ICONINFORMATION);
            return;
        }
    }
    MessageBoxW(owner, u"Invalid rollaut. Reassign material to geometry!", u"Error!", MB_ICONERROR);
}
