// The text forms in which a material description carries tables of "materials.lua" to the exporter, which reads
// them as Lua. Both read the table on top of the guard's stack, in traversal order, and leave the stack as it was.
#pragma once

#include <string>

#include "lua_state_guard.h"

// One line "key=value;" and CR LF per string key whose value is a string or a number; the ';' is left out when the
// value already ends in ',' or ';', so that the lines of several uniforms form one table constructor.
std::string tableToUniformText(LuaStateGuard& guard);

// key = "value"; for each string key whose value is a string or a number, with no separator; the value is quoted
// so that Lua reads it back unchanged.
std::string tableToUserDefinesText(LuaStateGuard& guard);
