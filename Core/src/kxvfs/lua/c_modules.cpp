/*
 * Finds, loads and resolves C modules for the two package searchers and for package.loadlib. A
 * module name becomes candidate files from package.cpath in find_file and an entry name starting
 * with luaopen_ in function_name. load_function then checks the sandbox level, finds or creates
 * the registry slot that holds the library handle, and looks up the symbol. Handles are shared per
 * path through the registry, and the __gc of the slot's metatable frees the library when the
 * userdata is collected. Each failure leaves a message on the stack, which callers turn into a Lua
 * error or into nil and a message.
 */
#include "kxvfs/lua/c_modules.h"

#include <cstring>

#include "kxvfs/lua/state.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/format_message.h"
#include "win32/modules.h"
#include "win32/sync.h"
#include "win32/text.h"

namespace {

// The metatable name given to library-handle userdata; unload checks its argument against it.
constexpr const char* handle_type = "KX.LOADLIB";
constexpr const char* open_prefix = "luaopen_";

// NO_LIBRARY and NO_FUNCTION let loadlib choose "open" or "init", and let the root searcher tell a
// missing entry point from a file that cannot be loaded.
enum LoadResult { LOADED = 0, NO_LIBRARY = 1, NO_FUNCTION = 2 };

// Pushes the text of the calling thread's last error.
void push_system_error(lua_State* L) {
    DWORD error = GetLastError();
    WCHAR wide[128];
    char text[128];
    DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, wide,
                                 128, nullptr);
    // At most 127 bytes are converted. A message too long for the buffer, or one that fails to
    // convert, gives 0, and the numeric text is pushed instead.
    int bytes = units ? WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), text, sizeof text - 1,
                                            nullptr, nullptr)
                      : 0;
    if (bytes > 0)
        lua_pushlstring(L, text, static_cast<size_t>(bytes));
    else
        lua_pushfstring(L, "system error %d\n", static_cast<int>(error));
}

bool to_wide(const char* path, WCHAR (&wide)[MAX_PATH]) {
    // Length -1 converts the terminating null too; a path that needs more than MAX_PATH wide units
    // fails.
    return MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, MAX_PATH) != 0;
}

bool readable(const char* path) {
    WCHAR wide[MAX_PATH];
    if (!to_wide(path, wide))
        return false;
    // Existence and read access are tested by opening the file and closing it at once; nothing is
    // read.
    HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

int unload(lua_State* L) {
    auto* module = static_cast<HMODULE*>(luaL_checkudata(L, 1, handle_type));
    // The handle is cleared after it is freed, so a second call, whether explicit or from __gc,
    // skips FreeLibrary.
    if (*module)
        FreeLibrary(*module);
    *module = nullptr;
    return 0;
}

// The registry's slot for the module at `path` (made empty when new); left on the stack.
HMODULE* registered(lua_State* L, const char* path) {
    lua_pushfstring(L, "LOADLIB: %s", path);
    lua_gettable(L, LUA_REGISTRYINDEX);
    // A slot already registered for this path is reused, so each path's library is loaded at most
    // once per state.
    if (!lua_isnil(L, -1))
        return static_cast<HMODULE*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    auto* module = static_cast<HMODULE*>(lua_newuserdata(L, sizeof(HMODULE)));
    *module = nullptr;
    // luaL_newmetatable returns 0 when the metatable already exists, so __gc is set only the first
    // time.
    if (luaL_newmetatable(L, handle_type)) {
        lua_pushcfunction(L, unload);
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
    // The slot is stored under the same key, so the registry keeps the userdata alive until the
    // state closes; the userdata itself stays on top.
    lua_pushfstring(L, "LOADLIB: %s", path);
    lua_pushvalue(L, -2);
    lua_settable(L, LUA_REGISTRYINDEX);
    return module;
}

// Pushes the function `symbol` of the module at `path`, or the system's text of why not.
LoadResult load_function(lua_State* L, const char* path, const char* symbol) {
    // Native code runs only where scripts may run commands.
    if (kx_lua_sandbox_level(L) != 0) {
        kx_lua_sandbox_violation(L, "package.loadlib", path);
        lua_remove(L, -2);  // the nil: the message stands for the system's text
        return NO_LIBRARY;
    }
    HMODULE* module = registered(L, path);
    // A slot left empty by an earlier failed load is tried again.
    if (!*module) {
        WCHAR wide[MAX_PATH];
        if (to_wide(path, wide))
            *module = LoadLibraryW(wide);
        if (!*module) {
            push_system_error(L);
            return NO_LIBRARY;
        }
    }
    // Through the generic function type, as the platform's exported address has no signature of its own.
    auto function = reinterpret_cast<lua_CFunction>(reinterpret_cast<void (*)()>(GetProcAddress(*module, symbol)));
    if (!function) {
        push_system_error(L);
        return NO_FUNCTION;
    }
    lua_pushcfunction(L, function);
    return LOADED;
}

// The first candidate of package.cpath (the package table is the caller's upvalue) that opens, or null with the
// "no file" lines pushed.
const char* find_file(lua_State* L, const char* name) {
    // Dots become nested paths: "a.b" gives "a\b", which then replaces each LUA_PATH_MARK of a
    // template.
    name = luaL_gsub(L, name, ".", "\\");
    lua_getfield(L, lua_upvalueindex(1), "cpath");
    const char* path = lua_tostring(L, -1);
    if (!path)
        luaL_error(L, LUA_QL("package.%s") " must be a string", "cpath");
    // This accumulates the "no file" lines; each failed candidate is concatenated onto it, and it
    // is what a null return leaves on top.
    lua_pushliteral(L, "");
    for (;;) {
        // Runs of separators are skipped, so empty templates give no candidate.
        while (*path == *LUA_PATHSEP)
            ++path;
        if (*path == '\0')
            return nullptr;
        const char* end = std::strchr(path, *LUA_PATHSEP);
        if (!end)
            end = path + std::strlen(path);
        lua_pushlstring(L, path, static_cast<size_t>(end - path));
        path = end;
        const char* file = luaL_gsub(L, lua_tostring(L, -1), LUA_PATH_MARK, name);
        // Drops the raw template and leaves the filled-in name above the accumulator.
        lua_remove(L, -2);
        if (readable(file))
            return file;
        lua_pushfstring(L, "\n\tno file " LUA_QS, file);
        // Drops the filled-in name, so the concat joins the accumulator and the new line.
        lua_remove(L, -2);
        lua_concat(L, 2);
    }
}

// "luaopen_" and the name after any "-" mark, dots made underscores.
const char* function_name(lua_State* L, const char* module) {
    // For "v2-mod.sub" only the part after the mark is used, which gives "luaopen_mod_sub".
    if (const char* mark = std::strchr(module, *LUA_IGMARK))
        module = mark + 1;
    const char* name = luaL_gsub(L, module, ".", "_");
    name = lua_pushfstring(L, "%s%s", open_prefix, name);
    lua_remove(L, -2);
    return name;
}

int loading_error(lua_State* L, const char* file) {
    // Index 1 holds the module name and the top holds load_function's message.
    return luaL_error(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s", lua_tostring(L, 1), file,
                      lua_tostring(L, -1));
}

}  // namespace

int kx_lua_c_searcher(lua_State* L) {
    const char* module = luaL_checkstring(L, 1);
    const char* file = find_file(L, module);
    // Returning the "no file" text lets require list it among the other searchers' attempts.
    if (!file)
        return 1;
    if (load_function(L, file, function_name(L, module)) != LOADED)
        return loading_error(L, file);
    return 1;
}

int kx_lua_croot_searcher(lua_State* L) {
    const char* module = luaL_checkstring(L, 1);
    const char* dot = std::strchr(module, '.');
    // A name without a dot has no root, so this searcher returns nothing.
    if (!dot)
        return 0;
    // For "a.b.c" the file of "a" is searched, while the entry name comes from the full name:
    // "luaopen_a_b_c".
    lua_pushlstring(L, module, static_cast<size_t>(dot - module));
    const char* file = find_file(L, lua_tostring(L, -1));
    if (!file)
        return 1;
    LoadResult result = load_function(L, file, function_name(L, module));
    if (result == NO_LIBRARY)
        return loading_error(L, file);
    if (result == NO_FUNCTION) {
        // A root file without the entry point is not an error; the message joins the list that
        // require collects.
        lua_pushfstring(L, "\n\tno module " LUA_QS " in file " LUA_QS, module, file);
        return 1;
    }
    return 1;
}

int kx_lua_loadlib(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    const char* symbol = luaL_checkstring(L, 2);
    LoadResult result = load_function(L, path, symbol);
    if (result == LOADED)
        return 1;
    // Builds nil, message and reason: the nil goes under the message that is already on top.
    lua_pushnil(L);
    lua_insert(L, -2);
    lua_pushstring(L, result == NO_LIBRARY ? "open" : "init");
    return 3;
}
