// The string library's pattern functions (find, match, gmatch and its old name gfind, gsub), this system's own
// (pattern_matcher.h): arguments read and errors raised in the order and with the messages of lstrlib.c of Lua
// 5.1.5. Each is charged its call and arguments as the other replacements are, the matcher's steps as it takes them,
// the strings it makes and what gsub adds to its buffer, each function it calls and each table it looks up.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bounded_library.h"
#include "frame_view.h"
#include "library_charges.h"
#include "number_text.h"
#include "pattern_matcher.h"
#include "user_text_budget.h"
#include "work_meter.h"

namespace lu::sandbox {
namespace {

using namespace library;

constexpr std::int64_t kAddedByteTicks = ticksOf(kAddedBytesPerUnit);
// The most a call counts before it charges what it counted, so that the running call's last-resort clock is still
// read now and then.
constexpr std::int64_t kMostTicksUncharged = 1024 * kTicksPerUnit;

// What one call of a pattern function is charged: nothing outside a bounded call; inside one its call and arguments
// (argumentsWork), the matcher's ticks, the values and strings it makes and what its buffer builds. All of it is
// charged together once the call is done, and before the call hands control to anything that may raise or run long
// (a function called for a match, a table's __index); the running call's next step stops it if that was more than it
// had left. Once the matcher has counted what the running call may still do, the call is charged and stopped at once.
// What an error raised meanwhile leaves uncharged (a malformed item met after a long search) is charged as the error
// leaves the call, so that no caught error makes the matcher's work free.
class PatternCall final : public WorkMeter {
public:
    PatternCall(lua_State* L, const char* reads) : L_(L) {
        const double left = chargeableWork(L);
        bounded_ = !std::isinf(left);
        if (bounded_) {
            due_.units = argumentsOf(reads);
            allow(left);
        }
    }
    ~PatternCall() {
        if (bounded_ && (counted_ > 0 || due_.units > 0 || due_.strings > 0 || due_.built))
            charge();
    }
    PatternCall(const PatternCall&) = delete;
    PatternCall& operator=(const PatternCall&) = delete;

    void addUnits(double units) { add(static_cast<std::int64_t>(std::ceil(units * kTicksPerUnit))); }
    // The `count` values on the top of the stack, made by the call: values moved, the strings among them made.
    void madeValues(int count) {
        if (!bounded_)
            return;
        due_.units += count / kMovedValuesPerUnit;
        for (int i = -count; i < 0; ++i)
            countString(i);
    }
    // The string on the top of the stack, made by the call.
    void madeString() {
        if (bounded_)
            countString(-1);
    }
    // A value about to be added to the buffer (luaL_addvalue): a number there is written out and made a string first,
    // here, as the buffer would.
    void addedValue() {
        if (!bounded_ || lua_type(L_, -1) != LUA_TNUMBER)
            return;
        due_.units += numberWriteWork(lua_tonumber(L_, -1), kLuaNumberFormat);
        lua_tolstring(L_, -1, nullptr);
        countString(-1);
    }
    void built(std::size_t bytes) {
        due_.built = true;
        due_.builtBytes = bytes;
    }

    // Charges what is due; the running call's next step or charge stops it when it has no more work left. Only the
    // matcher, which may run on, is stopped at once (overdrawn).
    void charge() {
        if (!bounded_)
            return;
        takeTicks();
        chargeCountedLater(L_, due_);
        due_ = {};
    }
    // After something else ran and was charged on its own: what may be counted next follows what is left.
    void resume() {
        if (bounded_)
            allow(chargeableWork(L_));
    }
    // The `count` values on the top of the stack are the call's results: charged as values moved, those that are
    // strings as made unless they were already, with all that is due. Answers `count`.
    int results(int count, bool stringsCounted = false) {
        if (!bounded_)
            return count;
        if (stringsCounted)
            due_.units += count / kMovedValuesPerUnit;
        else
            madeValues(count);
        charge();
        return count;
    }

private:
    void overdrawn() override {
        takeTicks();
        const CountedWork due = due_;
        due_ = {};
        chargeCounted(L_, due);
        resume();
    }
    void allow(double left) {
        allowance_ =
            static_cast<std::int64_t>(std::min(left * kTicksPerUnit, static_cast<double>(kMostTicksUncharged)));
    }
    // argumentsWork of `reads` (one letter an argument), read here where no argument is converted.
    double argumentsOf(const char* reads) {
        const int top = lua_gettop(L_);
        for (int i = 1; i <= top && reads[i - 1]; ++i) {
            const int type = interp::stackValue(L_, i).tt;
            if ((reads[i - 1] == 's' && type == LUA_TNUMBER) || (reads[i - 1] == 'n' && type == LUA_TSTRING))
                return argumentsWork(L_, reads);
        }
        return kUnitsPerCall + top / kMovedValuesPerUnit;
    }
    void takeTicks() {
        constexpr double kUnitsPerTick = 1.0 / kTicksPerUnit;
        due_.units += static_cast<double>(counted_) * kUnitsPerTick;
        counted_ = 0;
    }
    // Read from the stack itself: only inside a bounded call, which has checked the interpreter's layout.
    void countString(int index) {
        const interp::layout::Value& value = interp::stackValue(L_, index);
        if (value.tt == LUA_TSTRING) {
            ++due_.strings;
            due_.stringBytes += interp::stringLength(value);
        }
    }

    lua_State* L_;
    bool bounded_;
    CountedWork due_;
};

// str_find_aux: s, p, init (posrelat of i, from 1, clamped to the subject) and find's plain flag. find without a
// special character in its pattern (up to its first NUL) searches for the whole pattern plainly; otherwise the
// matcher tries each position from init on, only init when the pattern starts with '^'.
int findOrMatch(lua_State* L, bool find) {
    PatternCall call(L, "ssn");
    std::size_t length = 0, patternLength = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    const char* p = luaL_checklstring(L, 2, &patternLength);
    std::ptrdiff_t init = relativePosition(luaL_optinteger(L, 3, 1), length) - 1;
    if (init < 0)
        init = 0;
    else if (static_cast<std::size_t>(init) > length)
        init = static_cast<std::ptrdiff_t>(length);
    if (find && (lua_toboolean(L, 4) || !hasSpecials(p, call))) {
        if (const char* found = findPlain(s + init, length - static_cast<std::size_t>(init), p, patternLength, call)) {
            lua_pushinteger(L, found - s + 1);
            lua_pushinteger(L, found - s + static_cast<std::ptrdiff_t>(patternLength));
            return call.results(2);
        }
    } else {
        const bool anchored = *p == '^';
        if (anchored)
            ++p;
        PatternMatcher matcher(L, s, length, call);
        const char* at = s + init;
        do {
            if (const char* end = matcher.match(at, p)) {
                if (!find)
                    return call.results(matcher.pushCaptures(at, end));
                lua_pushinteger(L, at - s + 1);
                lua_pushinteger(L, end - s);
                return call.results(matcher.pushCaptures(nullptr, nullptr) + 2);
            }
        } while (at++ < matcher.end() && !anchored);
    }
    lua_pushnil(L);
    return call.results(1);
}

int find(lua_State* L) { return findOrMatch(L, true); }
int match(lua_State* L) { return findOrMatch(L, false); }

// gmatch_aux: upvalues the subject, the pattern and where the next search starts; each position from there to the
// end tried ('^' is an ordinary character here, as Lua 5.1 reads it); an empty match moves the start on by one.
int gmatchNext(lua_State* L) {
    PatternCall call(L, "");
    std::size_t length = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &length);
    const char* p = lua_tostring(L, lua_upvalueindex(2));
    PatternMatcher matcher(L, s, length, call);
    for (const char* at = s + static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(3))); at <= matcher.end();
         ++at) {
        if (const char* end = matcher.match(at, p)) {
            lua_pushinteger(L, end - s + (end == at ? 1 : 0));
            lua_replace(L, lua_upvalueindex(3));
            return call.results(matcher.pushCaptures(at, end));
        }
    }
    return call.results(0);
}

int gmatch(lua_State* L) {
    PatternCall call(L, "ss");
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, gmatchNext, 3);
    return call.results(1);
}

// add_s: each byte of the replacement added to the buffer; "%0" adds the whole match a byte at a time, "%1" to
// "%9" a capture (the whole match for "%1" of a pattern without captures), '%' before anything else that byte (a NUL
// past the replacement's end). Every byte read is counted before the loop runs, and each capture pushed.
void addReplacement(PatternMatcher& matcher, luaL_Buffer& buffer, const char* start, const char* stop,
                    PatternCall& call) {
    lua_State* L = buffer.L;
    std::size_t length = 0;
    const char* text = lua_tolstring(L, 3, &length);
    call.add(static_cast<std::int64_t>(length) * kAddedByteTicks);
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != '%') {
            luaL_addchar(&buffer, text[i]);
            continue;
        }
        ++i;
        if (text[i] < '0' || text[i] > '9') {
            luaL_addchar(&buffer, text[i]);
        } else if (text[i] == '0') {
            call.add((stop - start) * kAddedByteTicks);
            luaL_addlstring(&buffer, start, static_cast<std::size_t>(stop - start));
        } else {
            matcher.pushCapture(text[i] - '1', start, stop);
            call.addUnits(kUnitsPerCapturePushed);
            call.madeString();
            call.addedValue();
            luaL_addvalue(&buffer);
        }
    }
}

// add_value: the replacement of one match, by the type of gsub's third argument: a string or a number as add_s
// reads it; a function called with the captures; a table indexed by the first. What the function or the table gives
// replaces the match unless it is false or nil, then the match stays.
void addValue(PatternMatcher& matcher, luaL_Buffer& buffer, const char* start, const char* stop, PatternCall& call) {
    lua_State* L = buffer.L;
    switch (lua_type(L, 3)) {
        case LUA_TNUMBER:
        case LUA_TSTRING:
            addReplacement(matcher, buffer, start, stop, call);
            return;
        case LUA_TFUNCTION: {
            lua_pushvalue(L, 3);
            const int captures = matcher.pushCaptures(start, stop);
            call.madeValues(captures);
            call.addUnits(kUnitsPerCall);
            call.charge();
            lua_call(L, captures, 1);
            call.resume();
            break;
        }
        case LUA_TTABLE: {
            matcher.pushCapture(0, start, stop);
            call.madeString();
            call.addUnits(kUnitsPerLookup + tableLookupWork(L, 3, -1));
            const bool runsMetamethods = lua_getmetatable(L, 3) != 0;
            if (runsMetamethods) {
                lua_pop(L, 1);
                call.charge();
            }
            lua_gettable(L, 3);
            if (runsMetamethods)
                call.resume();
            break;
        }
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, start, static_cast<std::size_t>(stop - start));
        call.madeString();
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    call.addedValue();
    luaL_addvalue(&buffer);
}

// str_gsub: s, p, the replacement (string, number, function or table) and at most n matches (#s + 1 when not
// given). Each position is tried once: after a match that took bytes the next try starts where it ended, otherwise
// the byte at the position is kept; '^' anchors the pattern at the start and makes one try. The result is built
// in the library's buffer, charged once built, as a build of its bytes on the string table that holds its pieces.
int gsub(lua_State* L) {
    PatternCall call(L, "sssn");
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
    PatternMatcher matcher(L, src, length, call);
    int replaced = 0;
    while (replaced < most) {
        const char* end = matcher.match(src, p);
        if (end) {
            ++replaced;
            addValue(matcher, buffer, src, end, call);
        }
        if (end && end > src) {
            src = end;
        } else if (src < matcher.end()) {
            call.add(kAddedByteTicks);
            luaL_addchar(&buffer, *src++);
        } else {
            break;
        }
        if (anchored)
            break;
    }
    const auto rest = static_cast<std::size_t>(matcher.end() - src);
    call.add(static_cast<std::int64_t>(rest) * kAddedByteTicks);
    luaL_addlstring(&buffer, src, rest);
    luaL_pushresult(&buffer);
    call.built(lua_objlen(L, -1));
    lua_pushinteger(L, replaced);
    return call.results(2, true);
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
