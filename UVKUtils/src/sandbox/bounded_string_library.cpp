// The string library's functions, each charged before it runs what its loop (lstrlib.c of Lua 5.1.5) will do for
// the arguments it got. The bounds of each loop are written beside its replacement.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "bounded_library.h"
#include "format_work.h"
#include "library_charges.h"
#include "user_text_budget.h"
#include "work_rates.h"

namespace lu::sandbox {
namespace {

using namespace library;

// str_byte: posi = posrelat(i or 1), pose = posrelat(j or posi), clamped to 1 and #s; the loop pushes
// pose - posi + 1 values once luaL_checkstack allowed as many (never more than LUAI_MAXCSTACK).
int byte(lua_State* L) {
    chargeArguments(L, "snn");
    const auto length = textArgument(L, 1);
    const auto first = integerArgument(L, 2, 1);
    if (length && first) {
        std::ptrdiff_t posi = relativePosition(*first, *length);
        if (const auto last = integerArgument(L, 3, posi)) {
            std::ptrdiff_t pose = relativePosition(*last, *length);
            posi = std::max<std::ptrdiff_t>(posi, 1);
            pose = std::min<std::ptrdiff_t>(pose, static_cast<std::ptrdiff_t>(*length));
            const double pushed = posi <= pose ? static_cast<double>(pose - posi + 1) : 0;
            if (pushed <= kMostPushed)
                chargeWork(L, pushed / kLibraryValuesPerUnit);
        }
    }
    return chargeResults(L, callOriginal(L));
}

// str_char: the loop reads each argument as an integer and adds it as a byte to the buffer.
int character(lua_State* L) {
    chargeArguments(L, "n*");
    const int arguments = lua_gettop(L);
    chargeWork(L, arguments / kLibraryValuesPerUnit);
    chargeBuffer(L, static_cast<std::size_t>(arguments));
    return chargeResults(L, callOriginal(L));
}

// str_sub: no loop; the string from posrelat(i) to posrelat(j or -1), clamped to 1 and #s, is made.
int sub(lua_State* L) {
    chargeArguments(L, "snn");
    const auto length = textArgument(L, 1);
    const auto first = integerArgument(L, 2);
    const auto last = integerArgument(L, 3, -1);
    if (!length || !first || !last)
        return callOriginal(L);
    const std::ptrdiff_t start = std::max<std::ptrdiff_t>(relativePosition(*first, *length), 1);
    const std::ptrdiff_t end =
        std::min<std::ptrdiff_t>(relativePosition(*last, *length), static_cast<std::ptrdiff_t>(*length));
    chargeMadeStrings(L, start <= end ? static_cast<std::size_t>(end - start + 1) : 0);
    return chargeResults(L, callOriginal(L), true);
}

// str_lower, str_upper, str_reverse: one pass a byte of s, each added to the buffer.
int bytewise(lua_State* L) {
    chargeArguments(L, "s");
    if (const auto length = textArgument(L, 1))
        chargeBuffer(L, *length);
    return chargeResults(L, callOriginal(L));
}

// str_len: no loop.
int length(lua_State* L) {
    chargeArguments(L, "s");
    return chargeResults(L, callOriginal(L));
}

// str_rep: `while (n-- > 0) luaL_addlstring(s)`: n passes, each adding #s bytes, until the buffer can make no
// longer string. An empty s would spin n times adding nothing: its result is given at once instead.
int rep(lua_State* L) {
    chargeArguments(L, "sn");
    const auto length = textArgument(L, 1);
    const auto count = intArgument(L, 2);
    if (!length || !count)
        return callOriginal(L);
    if (*length == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (*count > 0) {
        const double bytes = std::min(static_cast<double>(*length) * *count, static_cast<double>(kLongestString));
        chargeWork(L, std::ceil(bytes / static_cast<double>(*length)) / kAddedBytesPerUnit);
        chargeBuffer(L, static_cast<std::size_t>(bytes));
    }
    return chargeResults(L, callOriginal(L));
}

// str_format: see format_work.h. What the result holds beyond the plan is charged once it is built.
int format(lua_State* L) {
    chargeArguments(L, "s");
    const FormatPlan plan = planFormat(L, chargeableWork(L));
    chargeWork(L, plan.work);
    chargeBuffer(L, std::min(plan.written, kLongestString));
    const int results = callOriginal(L);
    std::size_t written = 0;
    lua_tolstring(L, -1, &written);
    chargeBufferBuilt(L, written);
    return chargeResults(L, results);
}

// str_dump: lua_dump walks the function's constants, code and nested functions (ldump.c), bounded by what compiling
// it cost; the result is converted to the system's chunk format. Charged by the bytes it wrote.
int dump(lua_State* L) {
    chargeArguments(L, "f");
    const int results = callOriginal(L);
    std::size_t written = 0;
    lua_tolstring(L, -1, &written);
    chargeConvertedBytes(L, written);
    return chargeResults(L, results);
}

}  // namespace

void installBoundedStringFunctions(lua_State* L) {
    const std::pair<const char*, lua_CFunction> functions[] = {
        {"byte", byte},         {"char", character}, {"sub", sub},       {"lower", bytewise}, {"upper", bytewise},
        {"reverse", bytewise}, {"len", length},     {"rep", rep},       {"format", format},  {"dump", dump},
    };
    for (const auto& [name, replacement] : functions)
        replace(L, "string", name, replacement);
}

}  // namespace lu::sandbox
