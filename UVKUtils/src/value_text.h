// Numbers from value texts, as the handlers read them: leading blanks skipped, reading stops at the first
// character that cannot continue the number ("1.5abc" is 1.5, "2.7" as unsigned is 2), a text that does not begin
// with a number gives 0 and an out-of-range one the type's limit. Never fails; independent of the C locale.
#pragma once

#include <cstdint>
#include <string>

namespace lu {

float readFloat(const std::string& text);
double readDouble(const std::string& text);
std::uint32_t readUInt(const std::string& text);
// Argument numbers: decimal with an optional sign; values outside 32 bits wrap as on the platform.
int readArgument(const std::string& text);

// A user value truncated toward zero, clamped to the int32 range first; NaN gives 0.
std::int32_t truncateToInt32(double value);

}  // namespace lu
