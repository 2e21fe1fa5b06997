// C modules as the system's interpreter finds and loads them: candidates of package.cpath tested through the
// wide open call, modules loaded with LoadLibraryW and kept in the registry under "LOADLIB: <path>" until the
// state closes, failures told in the system's own error texts. Above sandbox level 0 no library is loaded: the
// sandbox message "package.loadlib(<path>): sandbox violation" takes the place of the system's text.
#pragma once

#include "kxvfs/lua/kx_lua.h"

// package.loaders entries, closures over the package table: a module file of package.cpath, and the all-in-one
// file of a submodule's root.
int kx_lua_c_searcher(lua_State* L);
int kx_lua_croot_searcher(lua_State* L);
// package.loadlib(path, funcname): the function, or nil, the message and "open" or "init".
int kx_lua_loadlib(lua_State* L);
