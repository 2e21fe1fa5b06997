#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "planned_strings.h"
#include "work_rates.h"

namespace lu::sandbox {
namespace {

bool isInteger(const NumberConversion& c) { return std::strchr("cdiouxX", c.conversion) != nullptr; }

// Digits printf produces for the conversion: the integer part and the precision for 'f', the significant digits
// for 'e' and 'g', the precision or every digit of a 64-bit integer for the integer conversions.
double digitsWritten(double value, const NumberConversion& c) {
    const bool defaultPrecision = c.precision < 0;
    switch (c.conversion) {
        case 'c':
            return 1;
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            return std::max(c.precision, 22);
        case 'f': {
            const double magnitude = std::fabs(value);
            const double integerDigits =
                std::isfinite(magnitude) && magnitude >= 1 ? std::floor(std::log10(magnitude)) + 1 : 1;
            return integerDigits + (defaultPrecision ? 6 : c.precision);
        }
        case 'e':
        case 'E':
            return 1 + (defaultPrecision ? 6 : c.precision);
        default:
            return defaultPrecision ? 6 : std::max(c.precision, 1);
    }
}

// The 64-bit words of the big number printf works on: as many as the binary exponent is wide.
double wordsOf(double value, const NumberConversion& c) {
    if (isInteger(c) || value == 0 || !std::isfinite(value))
        return 1;
    return 1 + std::abs(std::ilogb(value)) / 64.0;
}

double writeWork(double digits, double words) {
    return kUnitsPerNumberWritten + kUnitsPerNumberWord * words + digits * (kUnitsPerDigit + kUnitsPerDigitWord * words);
}

}  // namespace

bool convertsNumber(char conversion) { return conversion != '\0' && std::strchr("cdiouxXeEfgG", conversion); }

std::size_t numberText(double value, char* text) {
    // to_chars with a precision writes what printf's "%.*g" writes in the "C" locale, far faster.
    const auto result = std::to_chars(text, text + kNumberText, value, std::chars_format::general, 14);
    return static_cast<std::size_t>(result.ptr - text);
}

std::size_t numberTextBytes(double value, const NumberConversion& conversion) {
    // A sign, a point, an exponent of up to five bytes, a prefix: a few bytes beside the digits.
    const auto bytes = static_cast<std::size_t>(digitsWritten(value, conversion)) + 8;
    return std::max(bytes, static_cast<std::size_t>(std::max(conversion.width, 0)));
}

double numberWriteWork(double value, const NumberConversion& conversion) {
    // An integer is written without printf's big numbers.
    if (isInteger(conversion))
        return kUnitsPerIntegerWritten + digitsWritten(value, conversion) * kUnitsPerIntegerDigit;
    return writeWork(digitsWritten(value, conversion), wordsOf(value, conversion));
}

double widestNumberWriteWork(const NumberConversion& conversion) {
    // The widest integer part, or the widest exponent, of a double.
    return std::max(numberWriteWork(1.7e308, conversion), numberWriteWork(4.9e-324, conversion));
}

NumberString numberString(double value, interp::PlannedStrings& plan) {
    NumberString made;
    made.length = numberText(value, made.text);
    made.work = numberWriteWork(value, kLuaNumberFormat) + static_cast<double>(made.length) / kCopiedBytesPerUnit +
                plan.make(made.text, made.length) / kChainStringsPerUnit;
    return made;
}

}  // namespace lu::sandbox
