/*
 * Checks the sandbox's number formatting against the C library's printf. numberText must give
 * exactly the text "%.14g" gives, the form Lua 5.1 uses for a number as a string. numberTextBytes
 * must never report fewer bytes than snprintf writes for a conversion, width and precision. Both
 * tests run over edgeNumbers: the fixed edge values, then 2,000 seeded random ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "number_text.h"

namespace {

using lu::sandbox::NumberConversion;

// Numbers at the edges of a double: zeros, infinities, a NaN, the smallest and largest, integers past 2^53,
// fractions that do not end, and some of every exponent.
std::vector<double> edgeNumbers() {
    std::vector<double> numbers = {0.0,
                                   -0.0,
                                   1.0,
                                   -7.0,
                                   0.1,
                                   1.0 / 3,
                                   1e15,
                                   1e16,
                                   123456789012345678.0,
                                   std::ldexp(1.0, 53) + 2,
                                   1.234567891234e300,
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::denorm_min(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN()};
    // A fixed seed, so every run and machine draws the same 2,000 values.
    std::mt19937_64 random(72);
    // Exponents from -1074 to 1023 span the whole binary range; near the bottom the product falls
    // to a subnormal or rounds to zero.
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    std::uniform_real_distribution<double> mantissa(-2, 2);
    for (int i = 0; i < 2000; ++i)
        numbers.push_back(std::ldexp(mantissa(random), exponent(random)));
    return numbers;
}

TEST(NumberText, IsWhatPrintfWritesForLuasFormat) {
    for (const double value : edgeNumbers()) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.14g", value);
        // numberText answers the length it wrote, and only that many bytes are compared, so no
        // terminator is needed.
        char text[lu::sandbox::kNumberText];
        const std::size_t length = lu::sandbox::numberText(value, text);
        EXPECT_EQ(std::string(text, length), expected) << value;
    }
}

// The plan of a format sizes its buffer by what each directive writes at most.
TEST(NumberText, BoundsTheBytesPrintfWrites) {
    // A width of 0 is left out of the format and a precision of -1 writes none, so unset, zero and
    // wide settings are each tried.
    const NumberConversion conversions[] = {
        {'f', 0, -1}, {'f', 0, 99}, {'f', 99, 99}, {'e', 0, -1}, {'e', 5, 99}, {'E', 0, 0},  {'g', 0, -1},
        {'g', 0, 99}, {'G', 99, 0}, {'d', 0, -1}, {'d', 0, 99}, {'i', 99, -1}, {'x', 0, 99}, {'o', 0, -1},
        {'u', 0, 0},  {'X', 20, 5}, {'c', 0, -1}, {'c', 99, -1},
    };
    for (const NumberConversion& c : conversions) {
        std::string form = "%";
        if (c.width)
            form += std::to_string(c.width);
        if (c.precision >= 0)
            form += "." + std::to_string(c.precision);
        const bool integer = std::string("diouxX").find(c.conversion) != std::string::npos;
        const std::string full = form + (integer ? "l" : "") + c.conversion;
        for (const double value : edgeNumbers()) {
            int written = 0;
            if (c.conversion == 'c') {
                // A null buffer of size 0 makes snprintf only count the bytes it would write; 'c'
                // is given the int 65.
                written = std::snprintf(nullptr, 0, full.c_str(), 65);
            } else if (integer) {
                // As the library passes them: a 64-bit integer, whatever the double held.
                const long held = std::isfinite(value) && std::fabs(value) < 9e18 ? static_cast<long>(value) : 0;
                written = std::snprintf(nullptr, 0, full.c_str(), held);
            } else {
                written = std::snprintf(nullptr, 0, full.c_str(), value);
            }
            // The bound may exceed what is written but never fall below it.
            EXPECT_LE(std::size_t(written), lu::sandbox::numberTextBytes(value, c)) << full << " " << value;
        }
    }
}

}  // namespace
