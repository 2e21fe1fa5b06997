// Which string constants of compiled code an instruction compares or reads as a number: an order or arithmetic
// instruction whose operand is a constant takes time that grows with the constant's length, where every other use
// of a constant (a field name, a value stored or moved to a register) takes the same time for any length.
#pragma once

#include <cstddef>

#include "kxvfs/lua/kx_lua.h"

namespace lu::sandbox {

// The longest such constant of the Lua function on the top of the stack and the functions nested in it (0 when
// none is); `unread` when its compiled form cannot be read.
std::size_t longestComparedConstant(lua_State* L, std::size_t unread);

}  // namespace lu::sandbox
