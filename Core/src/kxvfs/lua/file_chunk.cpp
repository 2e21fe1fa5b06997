// luaL_loadfile as the system's interpreter has it: UTF-8 file names opened through the wide file calls, and
// precompiled chunks in the system layout.
#define KX_LUA_NO_ROUTING
#include "kxvfs/lua/kx_lua.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "win32/errors.h"
#include "win32/files.h"
#include "win32/sync.h"
#include "win32/text.h"

namespace {

// The C library's error number for what the wide open call reports.
int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EINVAL;
    }
}

int file_error(lua_State* L, const char* what, int name_index, int error) {
    const char* filename = lua_tostring(L, name_index) + 1;
    lua_pushfstring(L, "cannot %s %s: %s", what, filename, std::strerror(error));
    lua_remove(L, name_index);
    return LUA_ERRFILE;
}

// Reads the whole file; false with `error` (an errno value) when it cannot be opened or read, `what` telling
// which step failed.
bool read_whole(const WCHAR* path, std::string& bytes, const char*& what, int& error) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        what = "open";
        error = errno_of(GetLastError());
        return false;
    }
    char piece[LUAL_BUFFERSIZE];
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, piece, sizeof piece, &got, nullptr)) {
            what = "read";
            error = EIO;
            ok = false;
            break;
        }
        if (got == 0)
            break;
        bytes.append(piece, got);
    }
    CloseHandle(file);
    return ok;
}

}  // namespace

int kx_luaL_loadfile(lua_State* L, const char* filename) {
    int name_index = lua_gettop(L) + 1;
    std::string bytes;
    if (!filename) {
        lua_pushliteral(L, "=stdin");
        char piece[LUAL_BUFFERSIZE];
        for (size_t got; (got = std::fread(piece, 1, sizeof piece, stdin)) > 0;)
            bytes.append(piece, got);
        if (std::ferror(stdin))
            return file_error(L, "read", name_index, errno);
    } else {
        lua_pushfstring(L, "@%s", filename);
        WCHAR wide[MAX_PATH];
        if (MultiByteToWideChar(CP_UTF8, 0, filename, -1, wide, MAX_PATH) == 0)
            return file_error(L, "open:utf2->wchar", name_index, ENAMETOOLONG);
        const char* what = nullptr;
        int error = 0;
        if (!read_whole(wide, bytes, what, error))
            return file_error(L, what, name_index, error);
    }
    // A first line starting with '#' is skipped; an empty line stands in for it so line numbers stay right.
    size_t start = 0;
    std::string text;
    if (!bytes.empty() && bytes[0] == '#') {
        size_t newline = bytes.find('\n');
        start = newline == std::string::npos ? bytes.size() : newline + 1;
        text.push_back('\n');
    }
    if (filename && start < bytes.size() && bytes[start] == LUA_SIGNATURE[0]) {
        // A precompiled chunk: read again from the first ESC byte, without the stand-in line.
        text.clear();
        start = bytes.find(LUA_SIGNATURE[0]);
    }
    text.append(bytes, start, std::string::npos);
    int status = kx_luaL_loadbuffer(L, text.data(), text.size(), lua_tostring(L, name_index));
    lua_remove(L, name_index);
    return status;
}
