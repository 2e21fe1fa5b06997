// parseParams: runs a node's user-defined text (Lua assignments separated by commas or semicolons) as the table
// constructor "p={...}" in the sandbox of user texts, and offers every named field to the handlers in order as
// its name and value list: numbers and number-like strings give {"float", text}, booleans {"float", "1.0" or
// "0.0"}, strings {"string", text}, tables their flattened array part. Fields without a string name (positional
// values) are skipped. Errors are kx::ExtException ("Parser error:...", "Invalid right side of expression for
// variable: '...'."); handlers' exceptions pass through; fields dispatched before a failure keep their effects.
// An empty text does nothing and makes no Lua state. A text whose code calls nothing (call_free_chunk.h) runs once
// per state: its fields are kept and given to the handlers again when the same text comes back. A text stopped for
// too much work fails again at once, with the same message, when it comes back. Texts draw their work from the
// wrapper's textWork(): each text run adds its share to an export's and may do no more than is left.
#pragma once

#include <string>

#include "func_handler.h"
#include "kxvfs/lua/kx_lua.h"

void parseParams(const std::string& text, const lu::HandlerList& handlers);

// Appends the array part of the table on the top of the stack, depth first: strings and numbers ("%.14g") as
// text, other elements skipped. Nesting deeper than 32 tables, or more than 64 MiB of values, throws
// kx::ExtException.
void flattenTable(lua_State* L, lu::ValueList& out);
