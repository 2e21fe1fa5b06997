// Which folders a sandboxed state may read and write, and the script loader that honours its level.
#include "kx/fixed_string.h"
#include "kx_log/log.h"
#include "kxvfs/locations.h"
#include "kxvfs/lua/chunk_source.h"
#include "kxvfs/lua/state.h"

// Reading at level 1 may reach only the current, write and temp directories.
bool kx_lua_sandbox_readable(lua_State*, const char* path) {
    return VFS_path_is_inside(VFS_get_current_dir(), path) || VFS_path_is_inside(VFS_get_write_dir(), path) ||
           VFS_path_is_inside(VFS_get_temp_dir(), path);
}

// Writing is allowed in the write and temp directories but not in the current one.
bool kx_lua_sandbox_writable(lua_State*, const char* path) {
    return VFS_path_is_inside(VFS_get_write_dir(), path) || VFS_path_is_inside(VFS_get_temp_dir(), path);
}

int lua_loadfile(lua_State* L, const char* filename) {
    if (!filename) {
        lua_pushliteral(L, "no filename given");
        return LUA_ERRFILE;
    }
    kx::FixedString<256> label;
    lua_getfield(L, LUA_REGISTRYINDEX, "KX.id");
    if (lua_isstring(L, -1))
        label.format("%s", lua_tostring(L, -1));
    else
        label.format("%p", static_cast<void*>(L));
    lua_pop(L, 1);
    kx_log_printf("lua_loadfile", KX_LOG_TRACE, "%s: %s", label.c_str(), filename);

    bool allowed = true;
    // Level 2 narrows reads to the current directory; level 0 and any other value load without a
    // check.
    switch (kx_lua_sandbox_level(L)) {
    case 1:
        allowed = kx_lua_sandbox_readable(L, filename);
        break;
    case 2:
        allowed = VFS_path_is_inside(VFS_get_current_dir(), filename) != 0;
        break;
    default:
        break;
    }
    const char* message = "can't open '%s': sandbox violation";
    if (allowed) {
        int status = kx_lua_load_chunk(L, filename);
        // Any status but -1 is returned as it is, with the chunk or the load error on the stack;
        // -1 becomes a "no file" message.
        if (status != -1)
            return status;
        message = "no file '%s'";
    }
    lua_pushfstring(L, message, filename);
    return LUA_ERRFILE;
}
