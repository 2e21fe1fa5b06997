// Number texts of a scene file as the readers take them, shared by the generic values and the bulk lists so that
// both accept exactly the same texts.
#pragma once

#include <string_view>

namespace uvkhost {

// A JSON number text read whole as a finite number that a float holds.
bool float_from(std::string_view text, float& out);
// A JSON number text read whole as a whole number (no fraction, no exponent) in [lo, hi].
bool whole_from(std::string_view text, long long lo, long long hi, long long& out);

}  // namespace uvkhost
