// The eleven model scales, from "100:1" (0.01) to "1:100" (100); index 5 is "1:1". Lookups clamp an index outside
// the table to its nearest end, so a bad stored index never reads past the table.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::int32_t kModelScaleCount = 11;
inline constexpr std::int32_t kDefaultModelScale = 5;

double modelScaleFactor(std::int32_t index);
// UTF-8 label as stored in the settings file and shown in the options dialog.
std::string_view modelScaleLabel(std::int32_t index);
// The index of the label equal to the text byte for byte, or kDefaultModelScale.
std::int32_t modelScaleIndex(std::string_view label);
