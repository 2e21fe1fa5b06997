/*
 * Holds the material library for the process. On first use, getMaterialsList loads materials.lua
 * from the plugin configuration folder: it runs the file in a fresh Lua state and reads the global
 * "materials" table through readMaterial. findMaterial searches the result, and clearMaterialsList
 * empties the list so that the next use loads it again.
 */
#include "materials_list.h"

#include <array>
#include <string_view>

#include "host/interface.h"
#include "kx/utf8.h"
#include "kxvfs/lua/libs.h"
#include "kxvfs/lua/state.h"
#include "lua_state_guard.h"
#include "material_reader.h"
#include "win32/message_box.h"

namespace {

struct MaterialsList {
    std::vector<MaterialDesc> descriptions;
    bool loadFailed = false;
};

MaterialsList list;

std::string topText(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    return text ? text : "(error object is not a string)";
}

struct ReadJob {
    const std::string& path;
    std::vector<MaterialDesc>& descriptions;
    std::string error;
};

// Runs inside a protected call: script values may run metamethods, and reading them may raise.
int readMaterialsTable(lua_State* L) {
    // Argument 1 is the ReadJob that loadInto pushed as light userdata.
    auto& job = *static_cast<ReadJob*>(lua_touserdata(L, 1));
    LuaStateGuard guard(L, LUA_GLOBALSINDEX);
    if (!guard.pushTable("materials")) {
        job.error = "Parsing error in file:" + job.path;
        return 0;
    }
    for (const std::string& key : guard.stringKeys()) {
        if (!guard.pushTableAtKey(key)) {
            job.error = "Can't parse material: " + key;
            return 0;
        }
        // Descriptions go straight into the shared list, so the ones read before a failing entry
        // remain after the error.
        job.descriptions.push_back(readMaterial(guard, key));
        guard.pop();
    }
    return 0;
}

// The first error, or an empty text.
std::string loadInto(lua_State* L, const std::string& path, std::vector<MaterialDesc>& descriptions) {
    // Compiles the file, runs it so its globals exist, then reads them in a second protected call;
    // each step stops at the first failure.
    if (lua_loadfile(L, path.c_str()) != 0)
        return "Can't load file: " + path + ". Reason: " + topText(L);
    if (kx_lua_pcall(L, 0, 0, 0) != 0)
        return "Can't parse file: " + path + ". Reason: " + topText(L);
    ReadJob job{path, descriptions, {}};
    lua_pushcfunction(L, readMaterialsTable);
    lua_pushlightuserdata(L, &job);
    if (kx_lua_pcall(L, 1, 0, 0) != 0)
        return "Can't parse file: " + path + ". Reason: " + topText(L);
    return job.error;
}

}  // namespace

bool loadMaterialsList(const std::string& path) {
    lua_State* L = kx_lua_newstate("MaterialsList::loadMaterialsList");
    kx_lua_openlibs(L);
    const std::string error = loadInto(L, path, list.descriptions);
    kx_lua_close(L);
    if (error.empty())
        return true;
    // MB_ICONWARNING is the exclamation icon.
    MessageBoxW(nullptr, utf8_to_wide(error.c_str()).c_str(), u"Error", MB_OK | MB_ICONWARNING);
    return false;
}

const std::vector<MaterialDesc>& getMaterialsList() {
    // Loads only while the list is empty and no earlier load has failed, so a failed load and its
    // message box are not repeated.
    if (list.descriptions.empty() && !list.loadFailed) {
        const std::string folder = wide_to_utf8(GetCOREInterface()->GetDir(APP_PLUGCFG_DIR));
        list.loadFailed = !loadMaterialsList(folder + "/materials.lua");
    }
    return list.descriptions;
}

const MaterialDesc* findMaterial(const std::string& name) {
    for (const MaterialDesc& desc : getMaterialsList())
        if (desc.name == name)
            return &desc;
    return nullptr;
}

std::string mapLegacyMaterialName(const std::string& name) {
    constexpr std::array<std::string_view, 5> legacy{"metal", "Concrete", "Ground", "Grass", "billboard"};
    for (std::string_view old : legacy)
        if (name == old)
            return "default";
    return name;
}

void clearMaterialsList() { list = {}; }
