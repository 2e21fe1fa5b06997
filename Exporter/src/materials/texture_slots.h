// The names of a model material's 19 texture slots and of the 13 of them that record a texture-coordinate set,
// in the order the file writes them. Lookups are exact (case-sensitive).
#pragma once

#include <string_view>

// The slot's index 0..18, or -1 for a name that is no slot.
int textureSlotIndex(std::string_view name);
// The slot's texture-coordinate channel entry 0..12, or -1 for a name without one (Reflection, GlassColorMap, ...).
int textureChannelIndex(std::string_view name);
// The slot whose channel entry this is (MetRoughMap's entry 12 is slot 13), or -1 for no entry 0..12.
int textureSlotOfChannel(int entry);

// Channel entries whose use adds a tangent frame to the vertex format.
inline constexpr int kNormalMapChannel = 1;
inline constexpr int kDamageNormalMapChannel = 10;
