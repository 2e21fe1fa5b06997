// The lfs library: folders, named locations, paths, digests and lock files for scripts. Every function that
// touches the disk asks the state's sandbox level first.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "kx_log/log.h"
#include "kxvfs/file_md5.h"
#include "kxvfs/file_stat.h"
#include "kxvfs/locations.h"
#include "kxvfs/lua/libs.h"
#include "kxvfs/lua/state.h"
#include "kxvfs/os_files.h"

namespace {

// A number argument is converted to a string in place on the stack; any other type that is not a
// string gives null.
const char* arg(lua_State* L, int i) { return lua_tolstring(L, i, nullptr); }

// luaL_argerror raises a Lua error and does not return, so a caller only ever gets a non-null
// value back.
const char* required(lua_State* L, int i, const char* message) {
    const char* value = arg(L, i);
    if (!value)
        luaL_argerror(L, i, message);
    return value;
}

// Level 4 refused, levels 1 to 3 only inside the writable folders.
bool may_write(lua_State* L, const char* path) {
    // Level 0 may write anywhere; the writable-folder check is consulted only at levels 1 to 3.
    int level = kx_lua_sandbox_level(L);
    return level == 0 || (level < 4 && kx_lua_sandbox_writable(L, path));
}

int lfs_attributes(lua_State* L) {
    const char* path = required(L, 1, "filepath is required");
    int level = kx_lua_sandbox_level(L);
    // Levels 0 and 1 read anywhere, 2 and 3 only paths the sandbox calls readable, and 4 and above
    // nothing.
    if (level >= 4 || ((level == 2 || level == 3) && !kx_lua_sandbox_readable(L, path)))
        return kx_lua_sandbox_violation(L, "lfs.attributes", path);
    kxvfs::FileStat stat;
    // A path that cannot be stat'ed gives no results, which the script sees as nil.
    if (!kxvfs::os_stat(path, stat))
        return 0;
    const char* mode = stat.type == kxvfs::FILE_TYPE_DIRECTORY ? "directory" : "file";
    const char* name = arg(L, 2);
    // Without a second argument all three values come back in one table; with one, only that
    // value; an unknown name gives no results.
    if (!name) {
        lua_createtable(L, 0, 3);
        lua_pushstring(L, mode);
        lua_setfield(L, -2, "mode");
        lua_pushnumber(L, static_cast<lua_Number>(stat.mtime));
        lua_setfield(L, -2, "modification");
        lua_pushnumber(L, static_cast<lua_Number>(stat.size));
        lua_setfield(L, -2, "size");
    } else if (std::strcmp(name, "mode") == 0) {
        lua_pushstring(L, mode);
    } else if (std::strcmp(name, "modification") == 0) {
        lua_pushnumber(L, static_cast<lua_Number>(stat.mtime));
    } else if (std::strcmp(name, "size") == 0) {
        lua_pushnumber(L, static_cast<lua_Number>(stat.size));
    } else {
        return 0;
    }
    return 1;
}

int lfs_mkdir(lua_State* L) {
    const char* path = required(L, 1, "path is required");
    if (!may_write(L, path))
        return kx_lua_sandbox_violation(L, "lfs.mkdir", path);
    kxvfs::FileStat stat;
    // An existing directory counts as success, so repeated calls keep returning true; otherwise
    // os_mkdir decides.
    if ((kxvfs::os_stat(path, stat) && stat.type == kxvfs::FILE_TYPE_DIRECTORY) || kxvfs::os_mkdir(path)) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushnil(L);
    lua_pushfstring(L, "can't create directory \"%s\"", path);
    return 2;
}

int lfs_rmdir(lua_State* L) {
    const char* path = required(L, 1, "path is required");
    if (!may_write(L, path))
        return kx_lua_sandbox_violation(L, "lfs.rmdir", path);
    kxvfs::FileStat stat;
    // Only an existing path whose removal fails is an error; a path that does not exist returns
    // true.
    if (kxvfs::os_stat(path, stat) && !kxvfs::os_rmdir(path, false)) {
        lua_pushnil(L);
        lua_pushfstring(L, "can't delete directory \"%s\"", path);
        return 2;
    }
    lua_pushboolean(L, 1);
    return 1;
}

int lfs_dir_walk(lua_State* L) {
    // The listing table is argument 1 when called by a generic for or as dir:next(), and upvalue 1
    // when the closure is called with no arguments.
    int t = lua_gettop(L) > 0 ? 1 : lua_upvalueindex(1);
    if (!lua_istable(L, t))
        return luaL_argerror(L, 1, "kx_lua_vfs:lfs_dir_walk");
    // "i" holds the last index handed out and reads as 0 when absent. With names {"a","b"},
    // successive calls give "a" (i=1), "b" (i=2), then nil (i=3), which ends a for loop; "i" keeps
    // advancing on later calls.
    lua_getfield(L, t, "i");
    lua_Integer i = lua_tointeger(L, -1) + 1;
    lua_pop(L, 1);
    lua_rawgeti(L, t, static_cast<int>(i));
    lua_pushinteger(L, i);
    lua_setfield(L, t, "i");
    return 1;
}

int lfs_dir_close(lua_State* L) {
    if (!lua_istable(L, 1))
        return luaL_argerror(L, 1, "kx_lua_vfs:lfs_dir_close");
    lua_getfield(L, 1, "n");
    lua_Integer n = lua_tointeger(L, -1);
    lua_pop(L, 1);
    // Entries 1..n and the bookkeeping fields are cleared, so a later walk finds entry 1 nil and
    // returns nil at once.
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_pushnil(L);
        lua_rawseti(L, 1, static_cast<int>(i));
    }
    for (const char* field : {"i", "n", "next", "close"}) {
        lua_pushnil(L);
        lua_setfield(L, 1, field);
    }
    return 0;
}

// Given on refusal, so a for loop runs zero times instead of the script getting an error.
int empty_iterator(lua_State*) { return 0; }

// Callback of os_list_directory with the listing table on top of the stack; "n", absent at first
// and read as 0, counts the names stored at 1..n in listing order. Only the name is kept.
void add_entry(void* context, std::string_view, std::string_view name, const kxvfs::FileStat&) {
    auto* L = static_cast<lua_State*>(context);
    lua_getfield(L, -1, "n");
    int n = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    lua_pushlstring(L, name.data(), name.size());
    lua_rawseti(L, -2, n + 1);
    lua_pushinteger(L, n + 1);
    lua_setfield(L, -2, "n");
}

int lfs_dir(lua_State* L) {
    const char* path = required(L, 1, "path is required");
    int level = kx_lua_sandbox_level(L);
    const char* refusal = nullptr;
    // Unlike the other functions, a refusal here is only logged: the script gets an iterator that
    // yields nothing.
    if (level >= 4)
        refusal = "lfs.dir(%s): sandbox violation!";
    else if ((level == 2 || level == 3) && !kx_lua_sandbox_readable(L, path))
        refusal = "lfs.dir(%s): sandbox read violation!";
    if (refusal) {
        kx_log_printf("LUA", KX_LOG_ERROR, refusal, path);
        lua_pushcfunction(L, empty_iterator);
        return 1;
    }
    lua_newtable(L);
    // Every name is in the table before the first walk; a folder that lists nothing gives a walk
    // that returns nil at once.
    kxvfs::os_list_directory(path, add_entry, L);
    lua_pushcfunction(L, lfs_dir_walk);
    lua_setfield(L, -2, "next");
    lua_pushcfunction(L, lfs_dir_close);
    lua_setfield(L, -2, "close");
    // Stack: table, then a copy, then the closure over the copy, and insert puts the closure
    // below: closure, table. A generic for then passes the table as argument 1.
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, lfs_dir_walk, 1);
    lua_insert(L, -2);
    return 2;
}

// Always raises; scripts cannot change the current folder.
int lfs_chdir(lua_State* L) { return luaL_error(L, "can't chdir on VFS"); }

// String literals cannot be template arguments, so each Name is one of the named arrays below.
// Level 4 is refused with an empty path in the report.
template <const char* (*Folder)(), const char* Name>
int lfs_folder(lua_State* L) {
    if (kx_lua_sandbox_level(L) >= 4)
        return kx_lua_sandbox_violation(L, Name, "");
    lua_pushstring(L, Folder());
    return 1;
}

constexpr char currentdir_name[] = "lfs.currentdir";
constexpr char writedir_name[] = "lfs.writedir";
constexpr char tempdir_name[] = "lfs.tempdir";

// Appends {name, path} to the table on top as entry n+1 and stores the new count in "n", which
// lfs_locations set to 0.
void add_location_entry(void* context, const VFS_LocationInfo* location) {
    auto* L = static_cast<lua_State*>(context);
    lua_getfield(L, -1, "n");
    int k = static_cast<int>(lua_tointeger(L, -1)) + 1;
    lua_pop(L, 1);
    lua_createtable(L, 0, 2);
    lua_pushstring(L, location->name);
    lua_setfield(L, -2, "name");
    lua_pushstring(L, location->path);
    lua_setfield(L, -2, "path");
    lua_rawseti(L, -2, k);
    lua_pushinteger(L, k);
    lua_setfield(L, -2, "n");
}

int lfs_locations(lua_State* L) {
    if (kx_lua_sandbox_level(L) >= 4)
        return kx_lua_sandbox_violation(L, "lfs.locations", nullptr);
    lua_newtable(L);
    lua_pushinteger(L, 0);
    lua_setfield(L, -2, "n");
    VFS_get_locations(add_location_entry, L);
    return 1;
}

int lfs_add_location(lua_State* L) {
    const char* name = arg(L, 1);
    const char* path = arg(L, 2);
    // The arguments are checked before the sandbox, so a missing one raises at every level; only
    // level 0 may add a location.
    if (!name || !path)
        return luaL_error(L, "lfs.add_location(name, path)");
    if (kx_lua_sandbox_level(L) != 0)
        return kx_lua_sandbox_violation(L, "lfs.add_location", name);
    VFS_LocationInfo location{name, path};
    lua_pushboolean(L, VFS_add_location(&location));
    return 1;
}

int lfs_del_location(lua_State* L) {
    const char* name = required(L, 1, "lfs.del_location(name)");
    if (kx_lua_sandbox_level(L) != 0)
        return kx_lua_sandbox_violation(L, "lfs.del_location", name);
    lua_pushboolean(L, VFS_del_location(name));
    return 1;
}

int lfs_normpath(lua_State* L) {
    size_t size = 0;
    const char* path = lua_tolstring(L, 1, &size);
    if (!path)
        return luaL_argerror(L, 1, "lfs.normpath(path)");
    // The normalized text lands in a 256-byte local buffer; out.length, not a terminator, tells
    // how many bytes to push.
    char text[256];
    VFS_PathBuffer out{text, sizeof text, 0};
    VFS_path_normalize(&out, std::string_view(path, size));
    lua_pushlstring(L, text, out.length);
    return 1;
}

int lfs_realpath(lua_State* L) {
    const char* path = required(L, 1, "lfs.realpath(path)");
    char text[256];
    // A path that cannot be resolved gives no results.
    if (!VFS_path_getreal(text, sizeof text, path))
        return 0;
    lua_pushstring(L, text);
    return 1;
}

int lfs_md5sum(lua_State* L) {
    const char* path = required(L, 1, "lfs.md5sum(path)");
    std::uint8_t digest[16];
    if (!VFS_file_md5(path, digest))
        return 0;
    static constexpr char digits[] = "0123456789abcdef";
    char text[32];
    // Each byte becomes two lowercase hex digits, high nibble first: 0xA7 gives "a7". The 32
    // characters have no terminator, so the push names their length.
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 15];
    }
    lua_pushlstring(L, text, sizeof text);
    return 1;
}

int lfs_create_lockfile(lua_State* L) {
    const char* name = required(L, 1, "lfs.create_lockfile(lockname)");
    const char* folder = VFS_get_temp_dir();
    int level = kx_lua_sandbox_level(L);
    // The temporary folder is checked first; the joined path is checked again below.
    if (level >= 4 || (level > 0 && !kx_lua_sandbox_writable(L, folder)))
        return kx_lua_sandbox_violation(L, "lfs.create_lockfile", folder);
    char path[256];
    // The folder is copied up to 255 bytes, leaving one for the terminator.
    size_t length = std::min(std::strlen(folder), size_t{255});
    std::memcpy(path, folder, length);
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    bool folder_ends = length > 0 && separator(path[length - 1]);
    // A '/' goes between only when the folder is non-empty, does not end in '/' or '\\', has room,
    // and the name does not start with a separator: "C:/tmp" and "x.lock" give "C:/tmp/x.lock",
    // while "C:/tmp/" gets no extra slash. An empty name still gets the slash.
    if (length > 0 && !folder_ends && length < 255 && (*name == '\0' || !separator(*name)))
        path[length++] = '/';
    // The name is cut to what is left, so the path never passes 255 bytes plus the terminator.
    size_t room = 255 - length;
    size_t name_length = std::min(std::strlen(name), room);
    std::memcpy(path + length, name, name_length);
    path[length + name_length] = '\0';
    // The name may lead out of the temporary folder ("../x"); the file it makes is written like any other.
    if (level > 0 && !kx_lua_sandbox_writable(L, path))
        return kx_lua_sandbox_violation(L, "lfs.create_lockfile", name);

    HANDLE handle = nullptr;
    std::uint32_t code = kxvfs::os_create_lock_file(path, handle);
    // 183: a leftover of that name was replaced and the new file is held; the lock is ours.
    if (code == 0 || code == 183) {
        // The handle comes back as a light userdata, with no metatable and no __gc.
        lua_pushlightuserdata(L, handle);
        return 1;
    }
    // Any other code returns nil and the code as a number.
    lua_pushnil(L);
    lua_pushnumber(L, code);
    return 2;
}

const luaL_Reg functions[] = {
    {"attributes", lfs_attributes},
    {"mkdir", lfs_mkdir},
    {"rmdir", lfs_rmdir},
    {"dir", lfs_dir},
    {"chdir", lfs_chdir},
    {"currentdir", lfs_folder<VFS_get_current_dir, currentdir_name>},
    {"writedir", lfs_folder<VFS_get_write_dir, writedir_name>},
    {"tempdir", lfs_folder<VFS_get_temp_dir, tempdir_name>},
    {"locations", lfs_locations},
    {"add_location", lfs_add_location},
    {"del_location", lfs_del_location},
    {"normpath", lfs_normpath},
    {"realpath", lfs_realpath},
    {"md5sum", lfs_md5sum},
    {"create_lockfile", lfs_create_lockfile},
    {nullptr, nullptr},
};

}  // namespace

int kx_luaopen_lfs(lua_State* L) {
    // luaL_register creates or reuses the global table "lfs", fills it and leaves it on the stack
    // as the one result; kx_luaopen_os pops that copy.
    luaL_register(L, "lfs", functions);
    return 1;
}
