/*
 * Looks up maps in a material's sub-map slots and turns bitmap maps into model textures.
 * getMapBaseName also names the deck material's textures, so both conversions name textures the
 * same way.
 */
#include "materials/map_textures.h"

#include "kx/utf8.h"

namespace {

// Address-mode values written to the model texture.
constexpr std::uint32_t kWrap = 2;
constexpr std::uint32_t kMirror = 4;

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    // Only A to Z are folded; every other byte, UTF-8 sequences included, must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace

Texmap* findMaterialTexmap(MtlBase* material, const std::string& slotLabel, std::uint32_t layer) {
    int slot = 0;
    for (; slot < material->NumSubTexmaps(); ++slot) {
        if (equalsIgnoringAsciiCase(wide_to_utf8(material->GetSubTexmapSlotName(slot, true).c_str()), slotLabel) &&
            material->SubTexmapOn(slot))
            break;
    }
    // Reached when no slot both matched the label and was switched on.
    if (slot == material->NumSubTexmaps())
        return nullptr;
    Texmap* map = material->GetSubTexmap(slot);
    if (!map)
        return nullptr;
    if (map->NumSubTexmaps() == 0)
        return layer == 0 ? map : nullptr;
    // Computed in 64 bits so a large layer cannot overflow before the bounds check. Example: layer
    // 3 reads sub-map 6 and needs at least 7 sub-maps.
    const std::uint64_t position = 2ull * layer;
    return position < std::uint64_t(map->NumSubTexmaps()) ? map->GetSubTexmap(int(position)) : nullptr;
}

std::string getMapBaseName(const MCHAR* path) {
    MSTR folder, base, extension;
    BMMSplitFilename(path, folder, base, extension);
    return wide_to_utf8(base.c_str());
}

void fillTextureFromMap(Texmap* map, model::Texture& texture) {
    texture.clear();
    // Any other map returns with only the clear applied, so callers can treat an empty name as "no
    // texture".
    if (!map || map->ClassID() != BITMAP_TEX_CLASS_ID)
        return;
    auto* bitmap = static_cast<BitmapTex*>(map);
    texture.name = utf8_tolower(getMapBaseName(bitmap->GetMapName()).c_str());

    const int tiling = map->GetTextureTiling();
    const bool mirrorU = tiling & U_MIRROR;
    const bool mirrorV = tiling & V_MIRROR;
    texture.addressU = mirrorU ? kMirror : kWrap;
    texture.addressV = mirrorV ? kMirror : kWrap;

    Matrix3 uv;
    map->GetUVTransform(uv);
    for (int row = 0; row < 4; ++row) {
        const Point3& p = uv.GetRow(row);
        float* out = texture.matrix + 4 * row;
        // Example: a mirrored map with a U scale of 1 is written with 2 in the U column.
        out[0] = mirrorU ? p.x * 2 : p.x;
        out[1] = mirrorV ? p.y * 2 : p.y;
        out[2] = p.z;
        // The fourth column is forced to 0, 0, 0, 1, which turns the 4x3 Matrix3 into a 4x4 affine
        // matrix.
        out[3] = row == 3 ? 1.0f : 0.0f;
    }
}
