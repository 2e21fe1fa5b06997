// The rollout's opacity and decal lists. Two opacity rows store the same mode, so a mode is shown on the first row
// that stores it; a mode that no row stores has no row.
#pragma once

#include <cstdint>
#include <optional>

#include "host/types.h"

struct OpacityRow {
    const MCHAR* text;
    std::uint32_t mode;
};

inline constexpr OpacityRow opacityRows[] = {
    {u"None", 0},          {u"Blend", 1},
    {u"Alpha test", 2},    {u"Sum. blending", 3},
    {u"Z written blending", 3},  // stored as sum blending
    {u"Shadowed blend", 6},
};

// Row n stores decal order n.
inline constexpr const MCHAR* decalRows[] = {u"0 (no decal)", u"1 (draw first)", u"2", u"3", u"4", u"5",
                                             u"6", u"7", u"8 (draw last)"};

std::optional<int> opacityRowOfMode(std::uint32_t mode);
