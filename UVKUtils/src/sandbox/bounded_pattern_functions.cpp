// The string library's pattern functions (find, match, gmatch and its old name gfind, gsub), this system's own
// (pattern_matcher.h): arguments read and errors raised in the order and with the messages of lstrlib.c of Lua
// 5.1.5. Each is charged its call and arguments as the other replacements are, the matcher's steps as it takes them,
// the strings it makes and what gsub adds to its buffer, each function it calls and each table it looks up.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "bounded_library.h"
#include "library_charges.h"
#include "number_text.h"
#include "pattern_matcher.h"
#include "planned_strings.h"
#include "user_text_budget.h"
#include "work_meter.h"

namespace lu::sandbox {
namespace {

using namespace library;

constexpr std::int64_t kAddedByteTicks = ticksOf(kAddedBytesPerUnit);
// The most a call counts before it charges what it counted, so that the running call's last-resort clock is still
// read now and then.
constexpr std::int64_t kMostTicksUncharged = 1024 * kTicksPerUnit;

// The work of one library call, charged to the running bounded call: once it has counted what the call may still
// do, before anything else is charged (a function called for a match, a table looked up) and when it is done.
// Outside a bounded call nothing is charged.
class CallWork final : public WorkMeter {
public:
    explicit CallWork(lua_State* L) : L_(L) { allow(); }

    // Charges what was counted, raising when the call has no more; what may be counted next follows what is left.
    void charge() {
        if (counted_ > 0) {
            const double units = static_cast<double>(counted_) / kTicksPerUnit;
            counted_ = 0;
            chargeWork(L_, units);
        }
        allow();
    }

private:
    void overdrawn() override { charge(); }
    void allow() {
        const double left = chargeableWork(L_);
        allowance_ = std::isinf(left) ? std::numeric_limits<std::int64_t>::max()
                                      : static_cast<std::int64_t>(std::min(
                                            left * kTicksPerUnit, static_cast<double>(kMostTicksUncharged)));
    }

    lua_State* L_;
};

// A value about to be added to a buffer (luaL_addvalue): a number there is written out and made a string first.
void chargeAddedValue(lua_State* L) {
    if (lua_type(L, -1) == LUA_TNUMBER) {
        interp::PlannedStrings plan(L);
        chargeWork(L, numberString(lua_tonumber(L, -1), plan).work);
    }
}

// A capture just pushed: a string made of its text.
void chargePushedCapture(lua_State* L) {
    if (lua_type(L, -1) == LUA_TSTRING)
        chargeMadeStrings(L, lua_objlen(L, -1));
}

// str_find_aux: s, p, init (posrelat of i, from 1, clamped to the subject) and find's plain flag. find without a
// special character in its pattern (up to its first NUL) searches for the whole pattern plainly; otherwise the
// matcher tries each position from init on, only init when the pattern starts with '^'.
int findOrMatch(lua_State* L, bool find) {
    chargeArguments(L, "ssn");
    std::size_t length = 0, patternLength = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    const char* p = luaL_checklstring(L, 2, &patternLength);
    std::ptrdiff_t init = relativePosition(luaL_optinteger(L, 3, 1), length) - 1;
    if (init < 0)
        init = 0;
    else if (static_cast<std::size_t>(init) > length)
        init = static_cast<std::ptrdiff_t>(length);
    CallWork work(L);
    if (find && (lua_toboolean(L, 4) || !hasSpecials(p, work))) {
        const char* found = findPlain(s + init, length - static_cast<std::size_t>(init), p, patternLength, work);
        work.charge();
        if (found) {
            lua_pushinteger(L, found - s + 1);
            lua_pushinteger(L, found - s + static_cast<std::ptrdiff_t>(patternLength));
            return chargeResults(L, 2);
        }
    } else {
        const bool anchored = *p == '^';
        if (anchored)
            ++p;
        PatternMatcher matcher(L, s, length, work);
        const char* at = s + init;
        do {
            if (const char* end = matcher.match(at, p)) {
                work.charge();
                if (!find)
                    return chargeResults(L, matcher.pushCaptures(at, end));
                lua_pushinteger(L, at - s + 1);
                lua_pushinteger(L, end - s);
                return chargeResults(L, matcher.pushCaptures(nullptr, nullptr) + 2);
            }
        } while (at++ < matcher.end() && !anchored);
        work.charge();
    }
    lua_pushnil(L);
    return chargeResults(L, 1);
}

int find(lua_State* L) { return findOrMatch(L, true); }
int match(lua_State* L) { return findOrMatch(L, false); }

// gmatch_aux: upvalues the subject, the pattern and where the next search starts; each position from there to the
// end tried ('^' is an ordinary character here, as Lua 5.1 reads it); an empty match moves the start on by one.
int gmatchNext(lua_State* L) {
    chargeArguments(L, "");
    std::size_t length = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &length);
    const char* p = lua_tostring(L, lua_upvalueindex(2));
    CallWork work(L);
    PatternMatcher matcher(L, s, length, work);
    for (const char* at = s + static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(3))); at <= matcher.end();
         ++at) {
        if (const char* end = matcher.match(at, p)) {
            lua_pushinteger(L, end - s + (end == at ? 1 : 0));
            lua_replace(L, lua_upvalueindex(3));
            work.charge();
            return chargeResults(L, matcher.pushCaptures(at, end));
        }
    }
    work.charge();
    return chargeResults(L, 0);
}

int gmatch(lua_State* L) {
    chargeArguments(L, "ss");
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, gmatchNext, 3);
    return chargeResults(L, 1);
}

// add_s: each byte of the replacement added to the buffer; "%0" adds the whole match a byte at a time, "%1" to
// "%9" a capture (the whole match for "%1" of a pattern without captures), '%' before anything else that byte (a NUL
// past the replacement's end). Every byte read is charged before the loop runs.
void addReplacement(PatternMatcher& matcher, luaL_Buffer& buffer, const char* start, const char* stop,
                    CallWork& work) {
    lua_State* L = buffer.L;
    std::size_t length = 0;
    const char* text = lua_tolstring(L, 3, &length);
    work.add(static_cast<std::int64_t>(length) * kAddedByteTicks);
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != '%') {
            luaL_addchar(&buffer, text[i]);
            continue;
        }
        ++i;
        if (text[i] < '0' || text[i] > '9') {
            luaL_addchar(&buffer, text[i]);
        } else if (text[i] == '0') {
            work.add((stop - start) * kAddedByteTicks);
            luaL_addlstring(&buffer, start, static_cast<std::size_t>(stop - start));
        } else {
            matcher.pushCapture(text[i] - '1', start, stop);
            work.charge();
            chargePushedCapture(L);
            chargeAddedValue(L);
            luaL_addvalue(&buffer);
        }
    }
}

// add_value: the replacement of one match, by the type of gsub's third argument: a string or a number as add_s
// reads it; a function called with the captures; a table indexed by the first. What the function or the table gives
// replaces the match unless it is false or nil, then the match stays.
void addValue(PatternMatcher& matcher, luaL_Buffer& buffer, const char* start, const char* stop, CallWork& work) {
    lua_State* L = buffer.L;
    switch (lua_type(L, 3)) {
        case LUA_TNUMBER:
        case LUA_TSTRING:
            addReplacement(matcher, buffer, start, stop, work);
            return;
        case LUA_TFUNCTION: {
            lua_pushvalue(L, 3);
            const int captures = matcher.pushCaptures(start, stop);
            work.charge();
            for (int i = -captures; i < 0; ++i) {
                if (lua_type(L, i) == LUA_TSTRING)
                    chargeMadeStrings(L, lua_objlen(L, i));
            }
            chargeCalls(L, 1);
            chargeValues(L, captures + 1);
            lua_call(L, captures, 1);
            break;
        }
        case LUA_TTABLE:
            matcher.pushCapture(0, start, stop);
            work.charge();
            chargePushedCapture(L);
            chargeTableLookup(L, 3, -1);
            lua_gettable(L, 3);
            break;
    }
    // What else ran was charged on its own: what the call may still do has changed.
    work.charge();
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, start, static_cast<std::size_t>(stop - start));
        chargeMadeStrings(L, static_cast<std::size_t>(stop - start));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    chargeAddedValue(L);
    luaL_addvalue(&buffer);
}

// str_gsub: s, p, the replacement (string, number, function or table) and at most n matches (#s + 1 when not
// given). Each position is tried once: after a match that took bytes the next try starts where it ended, otherwise
// the byte at the position is kept; '^' anchors the pattern at the start and makes one try. The result is built
// in the library's buffer, charged once built as the other builds are.
int gsub(lua_State* L) {
    chargeArguments(L, "sssn");
    std::size_t length = 0;
    const char* src = luaL_checklstring(L, 1, &length);
    const char* p = luaL_checkstring(L, 2);
    const int replacementType = lua_type(L, 3);
    const auto most = static_cast<int>(luaL_optinteger(L, 4, static_cast<lua_Integer>(length) + 1));
    const bool anchored = *p == '^';
    if (anchored)
        ++p;
    luaL_argcheck(L,
                  replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                      replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                  3, "string/function/table expected");
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    CallWork work(L);
    PatternMatcher matcher(L, src, length, work);
    int replaced = 0;
    while (replaced < most) {
        const char* end = matcher.match(src, p);
        if (end) {
            ++replaced;
            addValue(matcher, buffer, src, end, work);
        }
        if (end && end > src) {
            src = end;
        } else if (src < matcher.end()) {
            work.add(kAddedByteTicks);
            luaL_addchar(&buffer, *src++);
        } else {
            break;
        }
        if (anchored)
            break;
    }
    const auto rest = static_cast<std::size_t>(matcher.end() - src);
    work.add(static_cast<std::int64_t>(rest) * kAddedByteTicks);
    luaL_addlstring(&buffer, src, rest);
    luaL_pushresult(&buffer);
    work.charge();
    // Its pieces were made as the buffer filled, among whatever the replacements made: charged as a build of its
    // bytes on the string table as it is now, which holds them.
    std::size_t built = 0;
    lua_tolstring(L, -1, &built);
    chargeBuffer(L, built);
    chargeBufferBuilt(L);
    lua_pushinteger(L, replaced);
    return chargeResults(L, 2, true);
}

}  // namespace

void installPatternFunctions(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, "string");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    // gfind is gmatch under its old name where the library keeps it so (LUA_COMPAT_GFIND); otherwise it only raises.
    lua_getfield(L, -1, "gfind");
    lua_getfield(L, -2, "gmatch");
    const bool gfindIsGmatch = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    const std::pair<const char*, lua_CFunction> functions[] = {
        {"find", find}, {"match", match}, {"gmatch", gmatch}, {"gsub", gsub}};
    for (const auto& [name, function] : functions) {
        lua_pushcfunction(L, function);
        lua_setfield(L, -2, name);
    }
    if (gfindIsGmatch) {
        lua_getfield(L, -1, "gmatch");
        lua_setfield(L, -2, "gfind");
    }
    lua_pop(L, 1);
}

}  // namespace lu::sandbox
