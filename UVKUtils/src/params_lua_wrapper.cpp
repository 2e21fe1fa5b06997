#include "params_lua_wrapper.h"

#include <string>

#include "errors/export_errors.h"
#include "host/interface.h"
#include "kx/utf8.h"
#include "kxvfs/lua/libs.h"
#include "kxvfs/lua/state.h"
#include "user_text_sandbox.h"

ParamsLuaWrapper::~ParamsLuaWrapper() { close(); }

lua_State* ParamsLuaWrapper::operator()() {
    if (state_)
        return state_;
    state_ = kx_lua_newstate("ParamsLuaWrapper::operator ()");
    kx_lua_openlibs(state_);
    lu::sandbox::install(state_);
    loadAuxScript();
    return state_;
}

void ParamsLuaWrapper::close() {
    if (!state_)
        return;
    kx_lua_close(state_);
    state_ = nullptr;
    auxFunctionsRef_ = LUA_NOREF;
    parsedTexts_.clear();
}

void ParamsLuaWrapper::startExport() {
    parsedTexts_.clear();
    textWork_ = {kExportWork, kWorkPerText};
}

// The script runs in a table of its own that reads through to the globals, so what it defines is known; its
// functions keep that full environment when user texts call them.
void ParamsLuaWrapper::loadAuxScript() {
    lua_State* L = state_;
    const std::string path = wide_to_utf8(GetCOREInterface()->GetDir(APP_PLUGCFG_DIR)) + "/aux_func.lua";
    lua_newtable(L);
    const int scriptEnv = lua_gettop(L);
    lua_newtable(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, scriptEnv);

    int status = lua_loadfile(L, path.c_str());
    if (status == 0)
        status = lu::sandbox::runIn(L, scriptEnv);
    if (status != 0) {
        const char* reason = lua_tostring(L, -1);
        const std::string text = "Can't load file: " + path + ". Reason: " + (reason ? reason : "?");
        logExportError("%s\tFile: %s:%d.", text.c_str(), __FILE__, __LINE__);
        lua_settop(L, 0);
        return;
    }

    lua_newtable(L);
    const int functions = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, scriptEnv) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, functions);
        } else {
            lua_pop(L, 1);
        }
    }
    auxFunctionsRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, 0);
}

ParamsLuaWrapper& paramsLuaWrapper() {
    static ParamsLuaWrapper wrapper;
    return wrapper;
}

void clearLuaStack(ParamsLuaWrapper& wrapper) { lua_settop(wrapper(), 0); }
