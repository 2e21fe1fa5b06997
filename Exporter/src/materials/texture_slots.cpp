/*
 * Name lookups are linear scans over two fixed tables. textureSlotOfChannel maps a channel entry
 * back to its slot through the shared name, so the two tables must spell every shared name
 * identically.
 */
#include "materials/texture_slots.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 19> kSlotNames = {
    "Diffuse", "NormalMap", "Specular", "Decal", "Dirt", "Damage", "PuddlesMap", "SnowMap", "SelfIllumination",
    "AmbientOcclusion", "DamageNormalMap", "SpecularColor", "Reflection", "MetRoughMap", "GlassColorMap",
    "DamageMask", "FLIRMap", "SeasonMask", "DamageMaskRGBA"};

// Reflection has a slot but no channel entry, so MetRoughMap takes entry 12.
constexpr std::array<std::string_view, 13> kChannelNames = {
    "Diffuse", "NormalMap", "Specular", "Decal", "Dirt", "Damage", "PuddlesMap", "SnowMap", "SelfIllumination",
    "AmbientOcclusion", "DamageNormalMap", "SpecularColor", "MetRoughMap"};

template <std::size_t N>
int indexIn(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        // The first match wins; every name appears once in each table.
        if (names[i] == name)
            return int(i);
    }
    return -1;
}

}  // namespace

int textureSlotIndex(std::string_view name) { return indexIn(kSlotNames, name); }
int textureChannelIndex(std::string_view name) { return indexIn(kChannelNames, name); }

int textureSlotOfChannel(int entry) {
    // Example: entry 12 is MetRoughMap, found as slot 13; entry 3 is Decal, which is slot 3.
    return entry >= 0 && entry < int(kChannelNames.size()) ? indexIn(kSlotNames, kChannelNames[entry]) : -1;
}
