// Numbers written out as text: the text Lua makes of a number, and what printf's writing of one costs. printf
// works on the number's exact binary value: each digit it writes takes a pass over a big number as many 64-bit
// words long as the value's binary exponent is wide, besides a call's fixed cost, so the cost is read from the
// number and the conversion before anything is written.
#pragma once

#include <cstddef>

namespace lu::interp {
class PlannedStrings;
}

namespace lu::sandbox {

// The longest text a number gives (LUAI_MAXNUMBER2STR).
inline constexpr std::size_t kNumberText = 32;

// The text lua_number2str gives ("%.14g" in the "C" locale) written to `text`, which holds kNumberText bytes,
// without a terminating zero; its length.
std::size_t numberText(double value, char* text);

// A printf conversion of a number as string.format scans it: the conversion letter ('c', 'd', 'i', 'o', 'u', 'x',
// 'X', 'e', 'E', 'f', 'g', 'G'), the width and the precision (-1 when none is given).
struct NumberConversion {
    char conversion = 'g';
    int width = 0;
    int precision = -1;
};
// Whether a conversion letter writes a number.
bool convertsNumber(char conversion);

// What Lua writes numbers as (LUA_NUMBER_FMT).
inline constexpr NumberConversion kLuaNumberFormat{'g', 0, 14};

// The bytes the conversion writes for `value`, at most (the width included).
std::size_t numberTextBytes(double value, const NumberConversion& conversion);
// The work of writing `value` with the conversion, in units.
double numberWriteWork(double value, const NumberConversion& conversion);
// The same, for a value not known before the library reads it (a string the library converts): its widest case.
double widestNumberWriteWork(const NumberConversion& conversion);

// Lua's string of a number, and what making it costs: writing it out, copying its bytes and walking its chain in
// the string table, planned among the other strings the same step makes.
struct NumberString {
    char text[kNumberText];
    std::size_t length = 0;
    double work = 0;
};
NumberString numberString(double value, interp::PlannedStrings& plan);

}  // namespace lu::sandbox
