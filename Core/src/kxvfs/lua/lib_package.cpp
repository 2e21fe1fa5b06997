// The package library: stock, with Lua modules found through the state's chunk source and C modules first
// looked up in a process-wide map.
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kx/critical_section.h"
#include "kxvfs/lua/c_modules.h"
#include "kxvfs/lua/chunk_source.h"
#include "kxvfs/lua/libs.h"
#include "win32/environment.h"
#include "win32/modules.h"
#include "win32/text.h"

namespace {

// Looked up by string_view, so a search allocates nothing.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

struct CFunctionMap {
    kx::CriticalSection lock{0};
    std::unordered_map<std::string, lua_CFunction, NameHash, std::equal_to<>> functions;
};

CFunctionMap& cfunctions() {
    static CFunctionMap* map = new CFunctionMap;  // never destroyed: states may outlive static destructors
    return *map;
}

[[maybe_unused]] CFunctionMap& cfunctions_at_startup = cfunctions();

// Loaders entry 2: "a.b" is looked for as each template of package.path with "?" replaced by "a\b".
int vfs_searcher(lua_State* L) {
    const char* module = luaL_checkstring(L, 1);
    // The module name with dots turned into backslashes, e.g. "a.b" becomes "a\b"; it stays on the
    // stack below everything the loop pushes.
    const char* name = luaL_gsub(L, module, ".", "\\");
    // Upvalue 1 is the package table, so a script that reassigns package.path changes where later
    // requires look.
    lua_getfield(L, lua_upvalueindex(1), "path");
    const char* path = lua_tostring(L, -1);
    if (!lua_isstring(L, -1))
        return luaL_error(L, LUA_QL("package.%s") " must be a string", "path");
    luaL_Buffer message;
    luaL_buffinit(L, &message);
    for (;;) {
        while (*path == ';')
            ++path;
        if (*path == '\0')
            break;
        const char* end = std::strchr(path, ';');
        if (!end)
            end = path + std::strlen(path);
        lua_pushlstring(L, path, static_cast<size_t>(end - path));
        path = end;
        const char* file = luaL_gsub(L, lua_tostring(L, -1), LUA_PATH_MARK, name);
        lua_remove(L, -2);  // the template
        // Status 0 means the chunk is loaded and on top of the stack, -1 means no such file, and
        // anything else is a load failure with its message on top.
        int status = kx_lua_load_chunk(L, file);
        if (status == 0)
            return 1;
        // A file that exists but fails to load stops the search with an error instead of trying
        // the remaining templates.
        if (status != -1)
            return luaL_error(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s", module, file,
                              lua_tostring(L, -1));
        lua_pushfstring(L, "\n\tno file " LUA_QS, file);
        lua_remove(L, -2);  // the file name
        luaL_addvalue(&message);
    }
    // Returning the collected "no file" lines as a string tells require that this searcher found
    // nothing, and require adds them to its error.
    luaL_pushresult(&message);
    return 1;
}

int cfunction_searcher(lua_State* L) {
    std::string_view name = luaL_checkstring(L, 1);
    lua_CFunction found = nullptr;
    {
        CFunctionMap& map = cfunctions();
        // The pointer is copied out under the lock and pushed only after the lock is released, so
        // the lock is not held while Lua allocates, which can raise an error.
        std::lock_guard guard(map.lock);
        auto at = map.functions.find(name);
        if (at != map.functions.end())
            found = at->second;
    }
    if (!found)
        return 0;
    lua_pushcfunction(L, found);
    return 1;
}

int safe_require(lua_State* L) {
    luaL_checkstring(L, 1);
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    // A failed require, whether the module is missing or raises while loading, yields nil and
    // discards the error message.
    if (lua_pcall(L, 1, 1, 0) != 0)
        lua_pushnil(L);
    return 1;
}

// A variable of the environment as UTF-8; false when it is not set.
bool environment(const char* name, std::string& value) {
    WCHAR wide_name[64];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide_name, 64) == 0)
        return false;
    DWORD size = GetEnvironmentVariableW(wide_name, nullptr, 0);
    if (size == 0)
        return false;
    std::u16string wide(size, u'\0');
    DWORD length = GetEnvironmentVariableW(wide_name, wide.data(), size);
    // A length that reaches the buffer size means the value grew between the two calls; it is then
    // treated as unset.
    if (length == 0 || length >= size)
        return false;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    value.assign(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(length), value.data(), bytes, nullptr, nullptr);
    return true;
}

// Sets package[field] from the environment variable (";;" standing for the default) or the default, with every
// "!" replaced by the folder of the host program.
void set_path(lua_State* L, int package, const char* field, const char* variable, const char* default_path) {
    std::string value;
    bool found = false;
    try {
        found = environment(variable, value);
    } catch (const std::bad_alloc&) {
        found = false;  // as if unset: the default serves
    }
    if (!found) {
        lua_pushstring(L, default_path);
    } else {
        // Marks each ";;" with \1 and then puts the default there, e.g. "x\?.lua;;" becomes
        // "x\?.lua;\1;" and then "x\?.lua;<default>;".
        const char* marked = luaL_gsub(L, value.c_str(), LUA_PATHSEP LUA_PATHSEP, LUA_PATHSEP "\1" LUA_PATHSEP);
        luaL_gsub(L, marked, "\1", default_path);
        lua_remove(L, -2);
    }
    WCHAR program[MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
    DWORD slash = length;
    // slash ends just after the last backslash: for "C:\Game\host.exe" (16 characters) it is 8, so
    // the folder is the first 7 characters, "C:\Game", without the backslash.
    while (slash > 0 && program[slash - 1] != u'\\')
        --slash;
    // A zero length, a truncated name (the call filled the whole buffer) or a name with no
    // backslash raises a Lua error instead of building a path.
    if (length == 0 || length == MAX_PATH + 1 || slash == 0)
        luaL_error(L, "unable to get ModuleFileName");
    char folder[4 * MAX_PATH];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, program, static_cast<int>(slash - 1), folder, sizeof folder - 1, nullptr, nullptr);
    folder[bytes > 0 ? bytes : 0] = '\0';
    luaL_gsub(L, lua_tostring(L, -1), LUA_EXECDIR, folder);
    lua_remove(L, -2);
    lua_setfield(L, package, field);
}

}  // namespace

void kx_lua_register_cfunction(const char* name, lua_CFunction loader) {
    CFunctionMap& map = cfunctions();
    std::lock_guard guard(map.lock);
    map.functions[name] = loader;
}

int kx_luaopen_package(lua_State* L) {
    luaopen_package(L);
    int package = lua_gettop(L);
    set_path(L, package, "path", "LUA_PATH", ".\\?.lua;!\\lua\\?.lua;!\\lua\\?\\init.lua;!\\?.lua;!\\?\\init.lua");
    set_path(L, package, "cpath", "LUA_CPATH", ".\\lua-?.dll;.\\?.dll;!\\lua-?.dll;!\\?.dll;");
    lua_getfield(L, package, "loaders");
    int loaders = lua_gettop(L);
    lua_pushvalue(L, package);
    lua_pushcclosure(L, vfs_searcher, 1);
    lua_rawseti(L, loaders, 2);
    // Moves entries 3 and up one slot higher, last first so none is overwritten; with the four
    // stock loaders this frees slot 3 and puts the stock C searchers at 4 and 5, which the next
    // lines overwrite.
    for (auto i = static_cast<int>(lua_objlen(L, loaders)); i >= 3; --i) {
        lua_rawgeti(L, loaders, i);
        lua_rawseti(L, loaders, i + 1);
    }
    lua_pushcfunction(L, cfunction_searcher);
    // Registered C modules are thus tried after preload and Lua files but before any DLL search.
    lua_rawseti(L, loaders, 3);
    // The C searchers and loadlib of the system's interpreter in place of the stock ones.
    lua_pushvalue(L, package);
    lua_pushcclosure(L, kx_lua_c_searcher, 1);
    lua_rawseti(L, loaders, 4);
    lua_pushvalue(L, package);
    lua_pushcclosure(L, kx_lua_croot_searcher, 1);
    lua_rawseti(L, loaders, 5);
    lua_pop(L, 1);
    lua_pushcfunction(L, kx_lua_loadlib);
    lua_setfield(L, package, "loadlib");

    lua_getglobal(L, "require");
    lua_pushcclosure(L, safe_require, 1);
    lua_setglobal(L, "safe_require");
    return 1;
}
