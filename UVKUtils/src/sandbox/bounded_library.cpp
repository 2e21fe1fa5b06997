#include "bounded_library.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kx/containers.h"

#include "user_text_budget.h"

namespace lu::sandbox {
namespace {

// The longest text a number gives (LUAI_MAXNUMBER2STR).
constexpr std::size_t kNumberText = 32;
// Beyond this no string can be made (the sandbox's largest block), so no buffer fills further.
constexpr std::size_t kLongestString = (std::size_t{2} << 20) + 8192;

// Each replacement keeps the library's own function as upvalue 1 and runs it in its own call, so the library's
// errors name the function and the caller's line as they would without the replacement.
int callOriginal(lua_State* L) { return lua_tocfunction(L, lua_upvalueindex(1))(L); }

std::size_t stringArgument(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TSTRING ? lua_objlen(L, index) : 0;
}

// Every argument was passed; those from `first` on that the function reads as numbers are converted when strings.
void chargeArguments(lua_State* L, int firstNumber = 0) {
    chargeCalls(L, 1);
    chargeValues(L, lua_gettop(L));
    if (firstNumber <= 0)
        return;
    std::size_t bytes = 0;
    for (int i = firstNumber; i <= lua_gettop(L); ++i)
        bytes += stringArgument(L, i);
    if (bytes)
        chargeConvertedBytes(L, bytes);
}

// Results that are strings were made or looked up, through the library's buffer for those charged one; every
// result was moved.
int chargeResults(lua_State* L, int results) {
    chargeBufferBuilt(L);
    chargeValues(L, results);
    for (int i = lua_gettop(L) - results + 1; i <= lua_gettop(L); ++i) {
        if (lua_type(L, i) == LUA_TSTRING)
            chargeMadeStrings(L, lua_objlen(L, i));
    }
    return results;
}

// What a function does beyond its arguments and results, judged before it runs.
using Before = void (*)(lua_State* L);

struct Charged {
    const char* library;
    const char* name;
    Before before;
};

// Upvalue 1: the library's function; upvalue 2: its Charged entry.
int chargedFunction(lua_State* L) {
    const auto* charged = static_cast<const Charged*>(lua_touserdata(L, lua_upvalueindex(2)));
    charged->before(L);
    return chargeResults(L, callOriginal(L));
}

void passed(lua_State* L) { chargeArguments(L); }
void numbersFromSecond(lua_State* L) { chargeArguments(L, 2); }
void numbersFromFirst(lua_State* L) { chargeArguments(L, 1); }

void bufferOfFirst(lua_State* L) {
    chargeArguments(L);
    chargeBuffer(L, stringArgument(L, 1));
}

void characters(lua_State* L) {
    chargeArguments(L, 1);
    chargeBuffer(L, static_cast<std::size_t>(lua_gettop(L)));
}

void unpack(lua_State* L) {
    chargeArguments(L, 2);
    if (!lua_istable(L, 1))
        return;
    const double first = luaL_optnumber(L, 2, 1);
    if (lua_isnoneornil(L, 3))
        chargeTableLength(L, 1);
    const double last = lua_isnoneornil(L, 3) ? static_cast<double>(lua_objlen(L, 1)) : luaL_checknumber(L, 3);
    if (last >= first)
        chargeTableRange(L, 1, first, std::min(last, first + 1e9));
}

void lengthOfTable(lua_State* L) {
    chargeArguments(L);
    if (lua_istable(L, 1))
        chargeTableLength(L, 1);
}

// The directives of a format, each taking the next argument: whether it writes a number or copies a string.
struct Directives {
    std::size_t literal = 0;
    kx::vector<bool> copiesString;
};

Directives directivesOf(const char* format, std::size_t size) {
    Directives directives;
    for (std::size_t i = 0; i < size; ++i) {
        if (format[i] != '%') {
            ++directives.literal;
            continue;
        }
        if (++i < size && format[i] == '%') {
            ++directives.literal;
            continue;
        }
        while (i < size && std::strchr("-+ #0123456789.", format[i]) && format[i] != '\0')
            ++i;
        if (i < size)
            directives.copiesString.push_back(format[i] == 's' || format[i] == 'q');
    }
    return directives;
}

// A format writes each number out and copies each string: charged by what it wrote, once it is written.
int format(lua_State* L) {
    chargeArguments(L);
    std::size_t size = 0;
    const char* pattern = lua_tolstring(L, 1, &size);
    Directives directives;
    std::size_t copied = 0, read = 0, numbersAsText = 0;
    if (pattern) {
        directives = directivesOf(pattern, size);
        for (std::size_t d = 0; d < directives.copiesString.size(); ++d) {
            const int argument = static_cast<int>(d) + 2;
            (directives.copiesString[d] ? copied : read) += stringArgument(L, argument);
            numbersAsText += directives.copiesString[d] && lua_type(L, argument) == LUA_TNUMBER;
        }
    }
    if (read)
        chargeConvertedBytes(L, read);
    if (numbersAsText)
        chargeNumbersWritten(L, numbersAsText);
    chargeBuffer(L, 0);
    const int results = callOriginal(L);
    std::size_t written = 0;
    lua_tolstring(L, -1, &written);
    // %q may write a string's bytes twice over; what a copy did not write, the numbers did.
    const std::size_t notNumbers = directives.literal + 2 * copied;
    const std::size_t numbers = written > notNumbers ? written - notNumbers : 0;
    chargeFormattedBytes(L, numbers);
    chargeCopiedBytes(L, written);
    chargeBufferBuilt(L, written);
    return chargeResults(L, results);
}

// A dump writes the function out and converts it to the system's chunk format: charged by the bytes it wrote.
int dump(lua_State* L) {
    chargeArguments(L);
    const int results = callOriginal(L);
    std::size_t written = 0;
    lua_tolstring(L, -1, &written);
    chargeConvertedBytes(L, written);
    return chargeResults(L, results);
}

// A string is its own text; a number is written out, anything else named.
int tostring(lua_State* L) {
    chargeArguments(L);
    if (lua_type(L, 1) == LUA_TSTRING) {
        const int results = callOriginal(L);
        chargeValues(L, results);
        return results;
    }
    if (lua_type(L, 1) == LUA_TNUMBER)
        chargeNumbersWritten(L, 1);
    return chargeResults(L, callOriginal(L));
}

// The library loops once per copy even when nothing is copied.
int rep(lua_State* L) {
    chargeArguments(L, 2);
    std::size_t length = 0;
    luaL_checklstring(L, 1, &length);
    const int count = luaL_checkint(L, 2);
    if (length == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (count > 0)
        chargeBuffer(L, std::min(static_cast<double>(length) * count, static_cast<double>(kLongestString)));
    return chargeResults(L, callOriginal(L));
}

// Arguments are checked in the library's order, so a wrong call gets the library's message. Each element is read
// and copied, a number written out first.
int concat(lua_State* L) {
    chargeArguments(L, 3);
    std::size_t separator = 0;
    luaL_optlstring(L, 2, "", &separator);
    luaL_checktype(L, 1, LUA_TTABLE);
    if (lua_isnoneornil(L, 4))
        chargeTableLength(L, 1);
    const int first = luaL_optint(L, 3, 1);
    const int last = luaL_opt(L, luaL_checkint, 4, static_cast<int>(lua_objlen(L, 1)));
    if (last >= first) {
        const double count = static_cast<double>(last) - first + 1;
        chargeTableRange(L, 1, first, last);
        std::size_t bytes = separator * static_cast<std::size_t>(count - 1), numbers = 0;
        for (int i = first; i <= last && bytes < kLongestString; ++i) {
            lua_rawgeti(L, 1, i);
            if (lua_type(L, -1) == LUA_TSTRING)
                bytes += lua_objlen(L, -1);
            else if (lua_type(L, -1) == LUA_TNUMBER)
                ++numbers, bytes += kNumberText;
            lua_pop(L, 1);
        }
        if (numbers) {
            chargeNumbersWritten(L, numbers);
            chargeMadeStrings(L, kNumberText, numbers);
        }
        chargeBuffer(L, std::min(bytes, kLongestString));
    }
    return chargeResults(L, callOriginal(L));
}

// Upvalue 1: the caller's order function, or nil for the `<` of Lua, which compares two strings up to the end of
// the shorter. Each comparison reads and may write back elements of the table.
int chargedComparison(lua_State* L) {
    chargeCalls(L, 1);
    if (lua_isnil(L, lua_upvalueindex(1))) {
        if (lua_type(L, 1) == LUA_TSTRING && lua_type(L, 2) == LUA_TSTRING)
            chargeComparedBytes(L, std::min(lua_objlen(L, 1), lua_objlen(L, 2)));
        lua_pushboolean(L, lua_lessthan(L, 1, 2));
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

// Every comparison is counted, so no input or order function makes the sort run long unnoticed.
int sort(lua_State* L) {
    chargeArguments(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    if (!lua_isnoneornil(L, 2))
        luaL_checktype(L, 2, LUA_TFUNCTION);
    chargeTableLength(L, 1);
    lua_settop(L, 2);
    lua_pushcclosure(L, chargedComparison, 1);
    return callOriginal(L);
}

// Each element from `first` to `last` of the table argument is read and written again one place over.
void chargeMovedElements(lua_State* L, double first, double last) {
    for (int pass = 0; pass < 2; ++pass)
        chargeTableRange(L, 1, first, last);
}

// An insertion or a removal finds the length, then moves each element after its position, and may rehash the table
// with its new key.
int insert(lua_State* L) {
    chargeArguments(L, 2);
    if (!lua_istable(L, 1))
        return callOriginal(L);
    chargeTableLength(L, 1);
    const double end = static_cast<double>(lua_objlen(L, 1)) + 1;
    if (lua_gettop(L) == 3) {
        const double position = luaL_checkint(L, 2);
        if (end > position)
            chargeMovedElements(L, std::max(position, 1.0), end);
    }
    watchTable(L, 1);
    return chargeResults(L, callOriginal(L));
}

int remove(lua_State* L) {
    chargeArguments(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    chargeTableLength(L, 1);
    const int end = static_cast<int>(lua_objlen(L, 1));
    const int position = luaL_optint(L, 2, end);
    if (position >= 1 && position <= end)
        chargeMovedElements(L, position, end);
    return chargeResults(L, callOriginal(L));
}

// The library's maxn, its walk of every entry charged before it; upvalue 1 is unused.
int maxn(lua_State* L) {
    chargeArguments(L);
    lua_Number largest = 0;
    luaL_checktype(L, 1, LUA_TTABLE);
    chargeTableTraversal(L, 1);
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) > largest)
            largest = lua_tonumber(L, -1);
    }
    lua_pushnumber(L, largest);
    return 1;
}

// Upvalue 1: the caller's function, called with every argument, every result returned.
int chargedCall(lua_State* L) {
    chargeCalls(L, 1);
    chargeValues(L, lua_gettop(L));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// foreach and foreachi call a function per element; a C function runs no instruction, so each call is counted.
// foreach walks the entries as next() does, foreachi the length search and each index.
int forEach(lua_State* L, bool indices) {
    chargeArguments(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    if (indices) {
        chargeTableLength(L, 1);
        chargeTableRange(L, 1, 1, static_cast<double>(lua_objlen(L, 1)));
    } else {
        chargeTableTraversal(L, 1);
    }
    lua_settop(L, 2);
    lua_pushcclosure(L, chargedCall, 1);
    return callOriginal(L);
}

int forEachEntry(lua_State* L) { return forEach(L, false); }
int forEachIndex(lua_State* L) { return forEach(L, true); }

// Functions whose arguments and results tell what they did, beside what `before` charges.
constexpr Charged kCharged[] = {
    {"string", "byte", numbersFromSecond},
    {"string", "char", characters},
    {"string", "len", passed},
    {"string", "lower", bufferOfFirst},
    {"string", "upper", bufferOfFirst},
    {"string", "reverse", bufferOfFirst},
    {"string", "sub", numbersFromSecond},
    {"table", "getn", lengthOfTable},
    {"table", "setn", passed},
    {nullptr, "tonumber", numbersFromFirst},
    {nullptr, "unpack", unpack},
    {nullptr, "select", numbersFromFirst},
};
// Every function of the math library reads its arguments as numbers and gives numbers.
constexpr Charged kMathFunction{"math", nullptr, numbersFromFirst};

// Pushes the library table (the globals for a null name), or nothing and false.
bool pushLibrary(lua_State* L, const char* library) {
    if (!library) {
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        return true;
    }
    lua_getfield(L, LUA_GLOBALSINDEX, library);
    if (lua_istable(L, -1))
        return true;
    lua_pop(L, 1);
    return false;
}

// Replaces the C function at `name` of the table on the top of the stack with `bounded`, given the original as
// upvalue 1 and, when given, `charged` as upvalue 2.
void replaceField(lua_State* L, const char* name, lua_CFunction bounded, const Charged* charged) {
    lua_getfield(L, -1, name);
    if (!lua_iscfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    int upvalues = 1;
    if (charged) {
        lua_pushlightuserdata(L, const_cast<Charged*>(charged));
        ++upvalues;
    }
    lua_pushcclosure(L, bounded, upvalues);
    lua_setfield(L, -2, name);
}

void replace(lua_State* L, const char* library, const char* name, lua_CFunction bounded) {
    if (!pushLibrary(L, library))
        return;
    replaceField(L, name, bounded, nullptr);
    lua_pop(L, 1);
}

}  // namespace

void installBoundedLibraryFunctions(lua_State* L) {
    replace(L, "string", "rep", rep);
    replace(L, "string", "format", format);
    replace(L, "string", "dump", dump);
    replace(L, nullptr, "tostring", tostring);
    const std::pair<const char*, lua_CFunction> tableFunctions[] = {
        {"concat", concat}, {"sort", sort},         {"insert", insert},          {"remove", remove},
        {"maxn", maxn},     {"foreach", forEachEntry}, {"foreachi", forEachIndex},
    };
    for (const auto& [name, bounded] : tableFunctions)
        replace(L, "table", name, bounded);
    for (const Charged& charged : kCharged) {
        if (pushLibrary(L, charged.library)) {
            replaceField(L, charged.name, chargedFunction, &charged);
            lua_pop(L, 1);
        }
    }
    if (pushLibrary(L, "math")) {
        kx::vector<std::string> names;
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1))
                names.emplace_back(lua_tostring(L, -2));
            lua_pop(L, 1);
        }
        for (const std::string& name : names)
            replaceField(L, name.c_str(), chargedFunction, &kMathFunction);
        lua_pop(L, 1);
    }
}

}  // namespace lu::sandbox
