#include "value_text.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>

namespace lu {
namespace {

template <class T>
T extract(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T value{};
    in >> value;
    return value;
}

}  // namespace

float readFloat(const std::string& text) { return extract<float>(text); }
double readDouble(const std::string& text) { return extract<double>(text); }
std::uint32_t readUInt(const std::string& text) { return extract<std::uint32_t>(text); }

int readArgument(const std::string& text) {
    // Modular narrowing, as atoi gives on the platform, without its undefined overflow.
    return static_cast<int>(static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10)));
}

std::int32_t truncateToInt32(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace lu
