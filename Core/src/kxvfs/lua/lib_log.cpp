// The log library: scripts write to the system log and ask for its file outputs and their backups.
#include <cstdint>
#include <cstring>
#include <exception>

#include "kx_log/log.h"
#include "kx_log/output.h"
#include "kxvfs/lua/libs.h"
#include "kxvfs/lua/state.h"

const char log_table_key[] = "kx.log";

namespace {

// The text of a message whose format is argument `first`: string.format of it and the arguments after it, or
// the format itself when there are none or formatting fails. Pushes the text and returns it; null (nothing
// pushed) when the format is missing or not a string or number.
const char* push_text(lua_State* L, int first) {
    if (!lua_isstring(L, first))
        return nullptr;
    int top = lua_gettop(L);
    if (top > first) {
        lua_getglobal(L, "string");
        lua_getfield(L, -1, "format");
        lua_remove(L, -2);
        for (int i = first; i <= top; ++i)
            lua_pushvalue(L, i);
        if (kx_lua_pcall(L, top - first + 1, 1, 0) == 0 && lua_isstring(L, -1))
            return lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_pushvalue(L, first);
    return lua_tostring(L, -1);
}

int log_write(lua_State* L) {
    const char* module = luaL_checkstring(L, 1);
    auto level = static_cast<std::uint32_t>(luaL_checkinteger(L, 2));
    if (const char* text = push_text(L, 3))
        kx_log_write(module, level, text);
    return 0;
}

// log.alert, log.error, ...: the level is the upvalue.
int log_level(lua_State* L) {
    auto level = static_cast<std::uint32_t>(lua_tointeger(L, lua_upvalueindex(1)));
    const char* text = push_text(L, 1);
    if (!text)
        return 0;
    const char* module = kx_lua_push_state_module(L);
    kx_log_write(module, level, text);
    return 0;
}

constexpr std::uint32_t backup_bit = 0x8000;
constexpr int max_rules = 16;

// Overrides the backup limits with the number fields of the table at `index`.
void read_backup_limits(lua_State* L, int index, KxLogBackupLimits& limits) {
    lua_getfield(L, index, "max_total_size_mbytes");
    if (lua_type(L, -1) == LUA_TNUMBER)
        limits.first = static_cast<std::uint64_t>(lua_tointeger(L, -1)) << 20;
    lua_getfield(L, index, "max_age_days");
    if (lua_type(L, -1) == LUA_TNUMBER)
        limits.second = static_cast<std::uint64_t>(lua_tointeger(L, -1)) * 86400;
    lua_pop(L, 2);
}

// The defaults, overridden by the log table's fields.
KxLogBackupLimits backup_limits(lua_State* L) {
    KxLogBackupLimits limits = kx_log_default_backup_limits;
    lua_pushstring(L, log_table_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        read_backup_limits(L, lua_gettop(L), limits);
    lua_pop(L, 1);
    return limits;
}

void backup_if_asked(lua_State* L, const char* logname, std::uint32_t format) {
    if (format & backup_bit)
        kx_log_backup(logname, backup_limits(L));
}

int log_set_output(lua_State* L) {
    const char* logname = luaL_checkstring(L, 1);
    const char* module = luaL_checkstring(L, 2);
    auto level_mask = static_cast<std::uint32_t>(luaL_checkinteger(L, 3));
    auto format = static_cast<std::uint32_t>(luaL_checkinteger(L, 4));
    try {
        kx_log_set_output(logname, module, level_mask, format & ~backup_bit);
        backup_if_asked(L, logname, format);
    } catch (const std::exception&) {
        // the log cannot take the command; scripts are not told
    }
    return 0;
}

void copy_pattern(lua_State* L, int rule, const char* field, char (&pattern)[128], std::uint32_t flag,
                  std::uint32_t& flags) {
    lua_getfield(L, rule, field);
    if (lua_type(L, -1) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        length = length < sizeof pattern - 1 ? length : sizeof pattern - 1;
        std::memcpy(pattern, text, length);
        pattern[length] = '\0';
        flags |= flag;
    }
    lua_pop(L, 1);
}

int log_set_output_rules(lua_State* L) {
    const char* logname = luaL_checkstring(L, 1);
    auto level_mask = static_cast<std::uint32_t>(luaL_checkinteger(L, 3));
    auto format = static_cast<std::uint32_t>(luaL_checkinteger(L, 4));
    kx_log_output_rule rules[max_rules] = {};
    std::uint32_t count = 0;
    // Anything but a table gives no rules.
    for (int i = 1; i <= max_rules && lua_istable(L, 2); ++i) {
        lua_rawgeti(L, 2, i);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        int entry = lua_gettop(L);
        kx_log_output_rule& rule = rules[count++];
        copy_pattern(L, entry, "module", rule.module, KX_LOG_RULE_MODULE, rule.flags);
        copy_pattern(L, entry, "thread", rule.thread, KX_LOG_RULE_THREAD, rule.flags);
        lua_getfield(L, entry, "level");
        if (lua_type(L, -1) == LUA_TNUMBER) {
            rule.level_mask = static_cast<std::uint32_t>(lua_tointeger(L, -1));
            rule.flags |= KX_LOG_RULE_LEVEL;
        }
        lua_pop(L, 2);
    }
    try {
        kx_log_set_output_rules(logname, count, rules, level_mask, format & ~backup_bit);
        backup_if_asked(L, logname, format);
    } catch (const std::exception&) {
        // the log cannot take the command; scripts are not told
    }
    return 0;
}

int log_backup(lua_State* L) {
    const char* logname = luaL_checkstring(L, 1);
    KxLogBackupLimits limits = backup_limits(L);
    if (lua_istable(L, 2))
        read_backup_limits(L, 2, limits);
    try {
        kx_log_backup(logname, limits);
    } catch (const std::exception&) {
        // the log cannot take the command; scripts are not told
    }
    return 0;
}

struct Constant {
    const char* name;
    std::uint32_t value;
    const char* function;
};

const Constant constants[] = {
    {"ALERT", 2, "alert"},
    {"ERROR", 8, "error"},
    {"WARNING", 16, "warning"},
    {"INFO", 64, "info"},
    {"DEBUG", 128, "debug"},
    {"ALL", 0xFF, nullptr},
    {"ALL_LEVELS", 0xFF, nullptr},
    {"TRACE", 0x100, nullptr},
    {"RELIABLE", 0x8000, nullptr},
    {"MESSAGE", 0, nullptr},
    {"TIME", 1, nullptr},
    {"TIME_UTC", 1, nullptr},
    {"TIME_RELATIVE", 0x80, nullptr},
    {"TIME_LOCAL", 0x81, nullptr},
    {"MODULE", 4, nullptr},
    {"THREAD", 8, nullptr},
    {"LEVEL", 2, nullptr},
    {"FULL", 0x10F, nullptr},
    {"EXTRA_INFO", 0x200, nullptr},
    {"MODELTIME", 0x200, nullptr},
    {"NO_HEADER_FOOTER", 0x4000, nullptr},
    {"BACKUP", 0x8000, nullptr},
    {"ASYNC", 0, nullptr},
    {"IMMEDIATE", 1, nullptr},
};

const luaL_Reg functions[] = {
    {"write", log_write},
    {"set_output", log_set_output},
    {"set_output_rules", log_set_output_rules},
    {"backup", log_backup},
    {nullptr, nullptr},
};

}  // namespace

int kx_luaopen_log(lua_State* L) {
    luaL_register(L, "log", functions);
    lua_pushstring(L, log_table_key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    for (const Constant& c : constants) {
        lua_pushinteger(L, static_cast<lua_Integer>(c.value));
        lua_setfield(L, -2, c.name);
        if (c.function) {
            lua_pushinteger(L, static_cast<lua_Integer>(c.value));
            lua_pushcclosure(L, log_level, 1);
            lua_setfield(L, -2, c.function);
        }
    }
    return 1;
}
