// Reads one entry of the "materials" table of "materials.lua" into a material description. Fields of the wrong
// kind are skipped and keep their defaults.
#pragma once

#include <string>

#include "lua_state_guard.h"
#include "material_desc.h"

// `guard`'s top is the entry's table; `key` is its key in "materials". The stack is left as it was.
MaterialDesc readMaterial(LuaStateGuard& guard, const std::string& key);
