// Test fixture: a state of the system with its libraries, the log captured, and scripts in memory served as
// its chunk source.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kxvfs/lua/chunk_source.h"
#include "kxvfs/lua/libs.h"
#include "kxvfs/lua/state.h"
#include "log_capture.h"

class MemorySource : public kx::ILuaSourceImpl {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
    std::string failing;  // a name whose reader fails

    std::unique_ptr<kx::ILuaReader> open(const char* name) override {
        asked.push_back(name);
        auto found = files.find(name);
        if (found == files.end())
            return nullptr;
        return std::make_unique<Reader>(found->second, failing == name);
    }

private:
    struct Reader : kx::ILuaReader {
        Reader(const std::string& text, bool fail) : text(text), fail(fail) {}
        const char* read(lua_State*, size_t* size) override {
            if (done)
                return nullptr;
            done = true;
            *size = text.size();
            return text.data();
        }
        bool failed() override { return fail; }
        std::string text;
        bool fail;
        bool done = false;
    };
};

class LuaFixture : public LuaLogCapture {
protected:
    void SetUp() override {
        LuaLogCapture::SetUp();
        L = kx_lua_newstate("test");
        kx_lua_openlibs(L);
        lua_pushstring(L, lua_source_key);
        lua_pushlightuserdata(L, &source);
        lua_rawset(L, LUA_REGISTRYINDEX);
        log();
    }
    void TearDown() override {
        kx_lua_close(L);
        LuaLogCapture::TearDown();
    }

    void set_level(int level) {
        lua_pushstring(L, kx_lua_sandbox_level_key);
        lua_pushinteger(L, level);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }

    // Runs a chunk through the protected call of the layer; returns its results as tostring() texts joined
    // by "|", or "error: " and the message.
    std::string run(const std::string& text) {
        int top = lua_gettop(L);
        if (luaL_loadstring(L, text.c_str()) != 0 || kx_lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
            std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no text)";
            lua_settop(L, top);
            return "error: " + error;
        }
        std::string out;
        lua_getglobal(L, "tostring");
        int tostring = lua_gettop(L);
        for (int i = top + 1; i < tostring; ++i) {
            lua_pushvalue(L, tostring);
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            if (i > top + 1)
                out += "|";
            out += lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        lua_settop(L, top);
        return out;
    }

    lua_State* L = nullptr;
    MemorySource source;
};

#include <filesystem>

#include "win32/testing/files.h"

// The process works in a fresh folder (the current, write and temporary folders "./", "./" and "./Temp/" are
// there); `outside` is a second folder that none of them contains.
class LuaFolderFixture : public LuaFixture {
protected:
    void SetUp() override {
        std::filesystem::create_directories(here.posix("Temp"));
        previous = std::filesystem::current_path();
        std::filesystem::current_path(here.posix(""));
        LuaFixture::SetUp();
    }
    void TearDown() override {
        LuaFixture::TearDown();
        std::filesystem::current_path(previous);
    }

    win32stub::testing::TempDrive here{'H'};
    win32stub::testing::TempDrive outside{'O'};
    std::filesystem::path previous;
};
