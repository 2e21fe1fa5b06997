/*
 * Converts JSON number texts with std::from_chars, accepting only a text read to its end. So "1.5"
 * fails as a whole number, and "1e39" fails as a float for exceeding float's largest value.
 */
#include "json_number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace uvkhost {

bool float_from(std::string_view text, float& out) {
    double d = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(d) ||
        std::fabs(d) > std::numeric_limits<float>::max())
        return false;
    out = float(d);
    return true;
}

bool whole_from(std::string_view text, long long lo, long long hi, long long& out) {
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || n < lo || n > hi)
        return false;
    out = n;
    return true;
}

}  // namespace uvkhost
