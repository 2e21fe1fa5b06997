// The functions that catch errors (lbaselib.c of Lua 5.1.5: pcall, xpcall, coroutine.resume and the functions
// coroutine.wrap makes), each charging every error it catches what raising it did: the exception thrown and unwound
// to the catch (a fixed cost, and each call from C it unwound beyond the protected one), the message made, and the
// walks that named a value or a function in it (error_naming.h). A message handler notes what each error did where
// it is raised, before the stack unwinds; the charge is made once the protected call has returned, since raising
// from a message handler would turn the error into "error in error handling". A coroutine an error ended keeps its
// frames, so it is read afterwards. A stop for too much work or a block the memory bound refused is never caught:
// it is raised again. Results and errors are those of the library's own functions.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "bounded_library.h"
#include "error_naming.h"
#include "frame_view.h"
#include "library_charges.h"
#include "user_text_budget.h"
#include "work_rates.h"

namespace lu::sandbox {
namespace {

using namespace library;

// What the errors raised inside one protected call did, noted as each was raised.
struct Raised {
    int count = 0;
    double namingWork = 0;
    std::size_t longestMessage = 0;
    // The nesting of calls from C where the deepest was raised.
    int deepest = 0;
};

// An error caught: its throw and unwinding, its message made (the name it holds pushed first), and the walks that
// named a value in it.
void chargeCaught(lua_State* L, const Raised& raised, int unwoundCalls) {
    const int errors = std::max(raised.count, 1);
    chargeMadeStrings(L, raised.longestMessage, 2 * static_cast<std::size_t>(errors));
    chargeWork(L, errors * kUnitsPerCaughtError + raised.namingWork + kUnitsPerUnwoundCall * std::max(0, unwoundCalls));
}

// The message handler of every protected call (upvalue 1: the Raised of the innermost one running, upvalue 2: the
// handler xpcall was given, or nil), run by luaG_errormsg where each error is raised, with the error alone.
int noteRaised(lua_State* L) {
    auto* raised = static_cast<Raised*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Outside a bounded call nothing is charged, so nothing is worked out.
    if (raised && std::isfinite(chargeableWork(L))) {
        ++raised->count;
        // Beneath this handler's own call.
        raised->deepest = std::max(raised->deepest, static_cast<int>(interp::nestedCalls(L).now) - 1);
        if (lua_type(L, 1) == LUA_TSTRING) {
            std::size_t length = 0;
            const char* message = lua_tolstring(L, 1, &length);
            raised->longestMessage = std::max(raised->longestMessage, length);
            raised->namingWork += namingWork(L, 1, message, length);
        }
    }
    // A stop is raised again once the protected call returns: the handler would only be stopped in turn.
    if (lua_isnil(L, lua_upvalueindex(2)) || errorEndsCall(L, LUA_ERRRUN))
        return 1;
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

// Runs the function at `function`, on the values above it, as lua_pcall does, with noteRaised (upvalue 2 of the
// caller) as its message handler around `handler` (a stack index, or 0 for none); leaves what lua_pcall leaves from
// `function` on. The handler's upvalues of an enclosing protected call are put back once it returns: protected calls
// nest, and no coroutine yields across one.
int callNoting(lua_State* L, int function, int handler, Raised& raised) {
    const int arguments = lua_gettop(L) - function;
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_getupvalue(L, -1, 1);
    void* const enclosing = lua_touserdata(L, -1);
    lua_pop(L, 1);
    lua_getupvalue(L, -1, 2);
    lua_pushlightuserdata(L, &raised);
    lua_setupvalue(L, -3, 1);
    if (handler != 0)
        lua_pushvalue(L, handler);
    else
        lua_pushnil(L);
    lua_setupvalue(L, -3, 2);
    // The noting handler, then the enclosing call's own handler, below the function.
    lua_insert(L, function);
    lua_insert(L, function);
    const int status = lua_pcall(L, arguments, LUA_MULTRET, function);
    lua_pushvalue(L, function + 1);
    lua_setupvalue(L, function, 2);
    lua_pushlightuserdata(L, enclosing);
    lua_setupvalue(L, function, 1);
    lua_remove(L, function);
    lua_remove(L, function);
    return status;
}

// Once a protected call entered at `calls` nested calls from C returned: a stop is raised again, and every error
// it caught is charged (the protected function's own call is unwound by every error).
void settle(lua_State* L, int status, const Raised& raised, int calls) {
    if (status != 0 && errorEndsCall(L, status))
        lua_error(L);
    if (status != 0 || raised.count > 0)
        chargeCaught(L, raised, raised.deepest - (calls + 1));
}

// luaB_pcall: the function called on the arguments after it; true and its results, or false and the error.
int pcall(lua_State* L) {
    chargeArguments(L, "");
    luaL_checkany(L, 1);
    const int calls = static_cast<int>(interp::nestedCalls(L).now);
    Raised raised;
    const int status = callNoting(L, 1, 0, raised);
    settle(L, status, raised, calls);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    chargeValues(L, lua_gettop(L));
    return lua_gettop(L);
}

// luaB_xpcall: the function called with no argument, and on an error its handler's result in place of the error;
// a handler that is no function turns every error into "error in error handling" (ldo.c:luaG_errormsg).
int xpcall(lua_State* L) {
    chargeArguments(L, "");
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_insert(L, 1);
    const bool handles = lua_isfunction(L, 1);
    const int calls = static_cast<int>(interp::nestedCalls(L).now);
    Raised raised;
    const int status = callNoting(L, 2, handles ? 1 : 0, raised);
    settle(L, status, raised, calls);
    if (status != 0 && status != LUA_ERRMEM && !handles) {
        lua_pop(L, 1);
        lua_pushliteral(L, "error in error handling");
    }
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    chargeValues(L, lua_gettop(L));
    return lua_gettop(L);
}

// After the library resumed `co`, whose status was `before`: an error that ended the coroutine now (its message on
// the top of the stack) is raised again when it is a stop, or else charged; the coroutine keeps the frames it was
// raised in. Its throw unwound the calls from C nested since the resume.
void settleResumed(lua_State* L, lua_State* co, int before) {
    const int status = lua_status(co);
    if (status == before || status == 0 || status == LUA_YIELD)
        return;
    if (errorEndsCall(L, status))
        lua_error(L);
    Raised raised;
    raised.count = 1;
    if (lua_type(L, -1) == LUA_TSTRING) {
        std::size_t length = 0;
        const char* message = lua_tolstring(L, -1, &length);
        raised.longestMessage = length;
        raised.namingWork = namingWork(co, 0, message, length);
    }
    // lua_resume counted its own call in baseCcalls and took it back from nCcalls.
    const interp::NestedCalls calls = interp::nestedCalls(co);
    chargeCaught(L, raised, static_cast<int>(calls.now) + 1 - static_cast<int>(calls.atStart));
}

// luaB_coresume: true and what the coroutine yielded or returned, or false and its error.
int resume(lua_State* L) {
    chargeArguments(L, "");
    lua_State* co = lua_tothread(L, 1);
    const int before = co ? lua_status(co) : 0;
    const int results = callOriginal(L);
    if (co)
        settleResumed(L, co, before);
    chargeValues(L, results);
    return results;
}

// lbaselib.c:costatus: why `co` cannot be resumed from `L` ("running", "normal", "dead"), or null when it can.
const char* whyNotResumable(lua_State* L, lua_State* co) {
    if (co == L)
        return "running";
    switch (lua_status(co)) {
    case LUA_YIELD:
        return nullptr;
    case 0: {
        lua_Debug frame;
        if (lua_getstack(co, 0, &frame) > 0)
            return "normal";
        return lua_gettop(co) == 0 ? "dead" : nullptr;
    }
    default:
        return "dead";
    }
}

// lbaselib.c:auxresume: resumes `co` with the `arguments` values on the top of the stack; answers how many values
// it yielded or returned, moved onto the stack, or -1 with its error, or why it cannot be resumed, there. In the
// caller's own frame, so the stack holds what it holds in the library's.
int resumeAsTheLibrary(lua_State* L, lua_State* co, int arguments) {
    const char* notResumable = whyNotResumable(L, co);
    if (!lua_checkstack(co, arguments))
        luaL_error(L, "too many arguments to resume");
    if (notResumable) {
        lua_pushfstring(L, "cannot resume %s coroutine", notResumable);
        return -1;
    }
    lua_xmove(L, co, arguments);
    lua_setlevel(L, co);
    const int status = lua_resume(co, arguments);
    if (status != 0 && status != LUA_YIELD) {
        lua_xmove(co, L, 1);
        return -1;
    }
    const int results = lua_gettop(co);
    if (!lua_checkstack(L, results + 1))
        luaL_error(L, "too many results to resume");
    lua_xmove(co, L, results);
    return results;
}

// A function coroutine.wrap made (upvalue 1: its coroutine), which resumes the coroutine as lbaselib.c:luaB_auxwrap
// does: what it yielded or returned, or its error raised again with the caller's position before a message.
int resumeWrapped(lua_State* L) {
    chargeArguments(L, "");
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    const int before = lua_status(co);
    const int results = resumeAsTheLibrary(L, co, lua_gettop(L));
    settleResumed(L, co, before);
    // The values handed back, or the error.
    chargeValues(L, results >= 0 ? results : 1);
    if (results >= 0)
        return results;
    if (lua_isstring(L, -1)) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

// luaB_cowrap: the coroutine coroutine.create makes (upvalue 2) in a function that resumes it.
int wrap(lua_State* L) {
    chargeArguments(L, "");
    lua_tocfunction(L, lua_upvalueindex(2))(L);
    lua_pushcclosure(L, resumeWrapped, 1);
    return 1;
}

}  // namespace

void installProtectedCallFunctions(lua_State* L) {
    lua_pushlightuserdata(L, nullptr);
    lua_pushnil(L);
    lua_pushcclosure(L, noteRaised, 2);
    lua_pushvalue(L, -1);
    replace(L, nullptr, "pcall", pcall, 1);
    replace(L, nullptr, "xpcall", xpcall, 1);
    lua_getfield(L, LUA_GLOBALSINDEX, "coroutine");
    if (lua_istable(L, -1)) {
        // wrap makes its coroutines with the library's create.
        lua_getfield(L, -1, "create");
        if (lua_iscfunction(L, -1))
            replace(L, "coroutine", "wrap", wrap, 1);
        else
            lua_pop(L, 1);
        replace(L, "coroutine", "resume", resume);
    }
    lua_pop(L, 1);
}

}  // namespace lu::sandbox
