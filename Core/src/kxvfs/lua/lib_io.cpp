// The io library: handles over the file layer's files (real paths only), checked against the sandbox level.
// There are no standard streams; a handle is a full userdata of the registry's "KX.io" metatable, and only the
// userdata io.open made count as handles.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "kxvfs/file.h"
#include "kxvfs/file_stat.h"
#include "kxvfs/lua/libs.h"
#include "kxvfs/lua/state.h"
#include "kxvfs/os_files.h"
#include "kxvfs/vfs.h"

namespace {

constexpr const char* handle_type = "KX.io";

struct IoHandle {
    kxvfs::IFile* file;
    std::int32_t position;  // next unread byte of `buffer`
    std::int32_t count;     // valid bytes in `buffer`
    char buffer[1024];
};
static_assert(sizeof(IoHandle) == 1040);

// Registry key of the weak-keyed set of every handle io.open made: a script can give any userdata the handles'
// metatable, so only membership tells a handle.
const char handles_key[] = "kx.io.handles";

void push_handles(lua_State* L) {
    lua_pushstring(L, handles_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// The open handle at `index`, or null when it is no handle of this library or already closed.
IoHandle* open_handle(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA)
        return nullptr;
    lua_pushvalue(L, index);
    push_handles(L);
    lua_insert(L, -2);
    lua_rawget(L, -2);
    bool ours = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    auto* handle = static_cast<IoHandle*>(lua_touserdata(L, index));
    return ours && handle->file ? handle : nullptr;
}

int cannot_open(lua_State* L, const char* name, const char* mode) {
    lua_pushnil(L);
    lua_pushfstring(L, "can't open \"%s\" for '%s'", name, mode);
    return 2;
}

int io_open(lua_State* L) {
    const char* name = lua_tostring(L, 1);
    if (!name)
        return luaL_argerror(L, 1, "requires a filename");
    const char* mode = luaL_optstring(L, 2, "r");
    int level = kx_lua_sandbox_level(L);
    if (level >= 4)
        return kx_lua_sandbox_violation(L, "io.open", name);
    kxvfs::OpenMode open_mode;
    switch (mode[0]) {
    case 'r': {
        if (level >= 2 && !kx_lua_sandbox_readable(L, name))
            return kx_lua_sandbox_violation(L, "io.open(r)", name);
        kxvfs::FileStat stat;
        if (!kxvfs::os_stat(name, stat) || stat.type != kxvfs::FILE_TYPE_FILE)
            return cannot_open(L, name, mode);
        open_mode = kxvfs::RO;
        break;
    }
    case 'w':
    case 'a':
        if (level >= 1 && !kx_lua_sandbox_writable(L, name))
            return kx_lua_sandbox_violation(L, "io.open(w)", name);
        open_mode = mode[0] == 'w' ? kxvfs::REWRITE : kxvfs::APPEND;
        break;
    default:
        lua_pushnil(L);
        lua_pushfstring(L, "io.open(%s): only 'r' and 'w' are supported on VFS", name);
        return 2;
    }
    kxvfs::IFile* file = nullptr;
    try {
        file = kxvfs::open_file(name, open_mode, false);
    } catch (const std::exception&) {
        file = nullptr;  // no exception may cross the interpreter's C frames
    }
    if (!file)
        return cannot_open(L, name, mode);
    auto* handle = static_cast<IoHandle*>(lua_newuserdata(L, sizeof(IoHandle)));
    handle->file = file;
    handle->position = 0;
    handle->count = 0;
    luaL_getmetatable(L, handle_type);
    lua_setmetatable(L, -2);
    push_handles(L);
    lua_pushvalue(L, -2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return 1;
}

int io_close(lua_State* L) {
    if (IoHandle* handle = open_handle(L, 1)) {
        handle->file->release();
        handle->file = nullptr;
    }
    return 0;
}

int io_write(lua_State* L) {
    IoHandle* handle = open_handle(L, 1);
    if (!handle)
        return 0;
    for (int i = 2, top = lua_gettop(L); i <= top; ++i) {
        int type = lua_type(L, i);
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
            continue;
        size_t size = 0;
        const char* text = lua_tolstring(L, i, &size);
        handle->file->write(text, size);
    }
    return 0;
}

int flush(lua_State*) { return 0; }

// Up to n bytes, first from the handle's buffer, then straight from the file; empty at the end of the file.
void read_bytes(lua_State* L, IoHandle* handle, std::uint64_t n) {
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    while (n > 0) {
        std::uint64_t piece = std::min<std::uint64_t>(n, 512);
        std::uint64_t got;
        if (handle->position < handle->count) {
            got = std::min<std::uint64_t>(piece, static_cast<std::uint64_t>(handle->count - handle->position));
            luaL_addlstring(&out, handle->buffer + handle->position, static_cast<size_t>(got));
            handle->position += static_cast<std::int32_t>(got);
        } else {
            char* room = luaL_prepbuffer(&out);
            got = handle->file->read(room, std::min<std::uint64_t>(piece, LUAL_BUFFERSIZE));
            luaL_addsize(&out, static_cast<size_t>(got));
        }
        if (got == 0)
            break;
        n -= got;
    }
    luaL_pushresult(&out);
}

// One line without its "\n" and without any "\r"; nil when no byte was left.
void read_line(lua_State* L, IoHandle* handle) {
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    bool any = false;
    for (;;) {
        if (handle->position >= handle->count) {
            handle->position = 0;
            handle->count = static_cast<std::int32_t>(handle->file->read(handle->buffer, sizeof handle->buffer));
            if (handle->count == 0)
                break;
        }
        char c = handle->buffer[handle->position++];
        any = true;
        if (c == '\n')
            break;
        if (c != '\r')
            luaL_addchar(&out, c);
    }
    luaL_pushresult(&out);
    if (!any) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

int io_read(lua_State* L) {
    IoHandle* handle = open_handle(L, 1);
    if (!handle)
        return 0;
    if (lua_isnoneornil(L, 2)) {
        read_line(L, handle);
        return 1;
    }
    if (lua_isnumber(L, 2)) {
        lua_Integer n = lua_tointeger(L, 2);
        if (n < 0)
            return 0;
        read_bytes(L, handle, static_cast<std::uint64_t>(n));
        return 1;
    }
    const char* format = lua_tostring(L, 2);
    if (!format || format[0] != '*')
        return luaL_argerror(L, 2, "invalid option");
    switch (format[1]) {
    case 'l':
        read_line(L, handle);
        return 1;
    case 'a':
        read_bytes(L, handle, handle->file->size());
        return 1;
    case 'n':
        return luaL_error(L, "io.read('*n') is not supported");
    default:
        return 0;
    }
}

int lines_step(lua_State* L) {
    IoHandle* handle = open_handle(L, lua_upvalueindex(1));
    if (!handle)
        return 0;
    read_line(L, handle);
    return 1;
}

int io_lines(lua_State* L) {
    if (!open_handle(L, 1))
        return 0;
    lua_pushvalue(L, 1);
    lua_pushcclosure(L, lines_step, 1);
    return 1;
}

const luaL_Reg functions[] = {
    {"open", io_open},
    {"close", io_close},
    {"write", io_write},
    {"read", io_read},
    {"lines", io_lines},
    {"flush", flush},
    {nullptr, nullptr},
};

}  // namespace

int kx_luaopen_io(lua_State* L) {
    lua_pushstring(L, handles_key);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    luaL_newmetatable(L, handle_type);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, io_close);
    lua_setfield(L, -2, "__gc");
    luaL_register(L, nullptr, functions);
    lua_pop(L, 1);
    luaL_register(L, LUA_IOLIBNAME, functions);
    return 1;
}
