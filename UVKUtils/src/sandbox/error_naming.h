// What Lua does to name a value or a function in an error's message, read where the error was raised, before the
// stack unwinds: a type error in a Lua function (ldebug.c:luaG_typeerror, "attempt to index field 'x' (a nil
// value)") names the operand of the instruction that failed, an argument error of a C function (luaL_argerror, "bad
// argument #1 to 'rep'") the function its Lua caller called. Each name is looked for by ldebug.c:getobjname: a scan
// of the function's local variables live at the instruction (luaF_getlocalname), then a symbolic run of its code
// from the first instruction up to that one (symbexec), again for the register a MOVE copied from.
#pragma once

#include <cstddef>

#include "kxvfs/lua/kx_lua.h"

namespace lu::sandbox {

// In units, for an error with `message` raised in the frame `depth` below the thread's running one (0 for a
// coroutine the error ended, 1 as a message handler sees the frame that raised it). Nothing when Lua did not make
// the message there as a type or argument error, or when the value it names lies outside the frame.
double namingWork(lua_State* L, int depth, const char* message, std::size_t length);

}  // namespace lu::sandbox
