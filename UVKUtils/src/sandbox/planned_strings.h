// Strings a loop is about to make one after another (the texts of the numbers a library function writes out),
// each looked up in the state's string table as luaS_newlstr does: along the chain of its bucket, where the
// strings made earlier in the same loop lie first, compared with each string of its length, and added when new;
// the table doubles as Lua doubles it once it holds more strings than buckets. Answers the strings each lookup
// walks past, so a loop is charged the chains it will really walk, however its strings fall. Read-only on the
// state, whose string table must not change while a plan lives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kx/containers.h"
#include "kxvfs/lua/kx_lua.h"
#include "lua_layout.h"

namespace lu::interp {

class PlannedStrings {
public:
    explicit PlannedStrings(lua_State* L);

    // Strings walked past to make or find this one.
    double make(const char* bytes, std::size_t size);

private:
    struct Made {
        std::uint32_t hash;
        kx::string bytes;
    };
    std::uint32_t bucketOf(std::uint32_t hash) const { return hash & (buckets_ - 1); }
    void rechain();

    const layout::StringTable* table_;
    std::uint32_t buckets_;
    std::uint32_t strings_;
    kx::vector<Made> made_;
    // The strings made so far in each bucket of the table as it will be, the latest last.
    kx::unordered_map<std::uint32_t, kx::vector<std::uint32_t>> chains_;
};

}  // namespace lu::interp
