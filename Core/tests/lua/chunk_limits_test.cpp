// Crafted precompiled chunks: nesting, counts and sizes that the loader must refuse before it sizes or recurses
// by them, and strings it must not accept empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "kxvfs/lua/chunk_convert.h"
#include "lua_fixture.h"
#include "win32/testing/files.h"

namespace {

std::string i32(std::int32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// `depth` functions, each the only child of the one before, each returning nothing; string sizes of
// `size_width` bytes (4: the system layout, 8: the library's).
std::string nested_chunk(int depth, std::size_t size_width) {
    const std::string opening = std::string(size_width, '\0')  // source: the parent's
                                + i32(0) + i32(0) + std::string("\x00\x00\x02\x02", 4)  // lines, counts, stack
                                + i32(1) + i32(0x0080001E)  // code: RETURN 0 1
                                + i32(0);                     // constants
    const std::string closing = i32(0) + i32(0) + i32(0);    // line info, locals, upvalues
    std::string chunk(size_width == 4 ? kx::lua_system_chunk_header() : kx::lua_native_chunk_header());
    for (int level = 1; level <= depth; ++level)
        chunk += opening + i32(level < depth ? 1 : 0);
    for (int level = 1; level <= depth; ++level)
        chunk += closing;
    return chunk;
}

class ChunkLimits : public LuaFixture {
protected:
    // Loads bytes with luaL_loadbuffer; the status and the message, or "loaded".
    std::string load(const std::string& bytes) {
        int status = luaL_loadbuffer(L, bytes.data(), bytes.size(), "=crafted");
        std::string out = std::to_string(status) + ": " + (status == 0 ? "loaded" : lua_tostring(L, -1));
        lua_pop(L, 1);
        lua_gc(L, LUA_GCCOLLECT, 0);
        return out;
    }

    void set_chunk(const std::string& bytes) {
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_setglobal(L, "chunk");
    }
};

TEST_F(ChunkLimits, NestingBeyondTheLoadersLimitIsRefusedThroughEveryLoader) {
    EXPECT_EQ(load(nested_chunk(150, 4)), "0: loaded");
    const std::string deep = nested_chunk(400'000, 4);  // 16 MB: enough to overflow a stack recursing per level
    EXPECT_EQ(load(deep), "3: crafted: code too deep in precompiled chunk");
    set_chunk(deep);
    EXPECT_EQ(run("return loadstring(chunk)"), "nil|binary string: code too deep in precompiled chunk");
    source.files["deep.luac"] = deep;
    EXPECT_EQ(run("return loadfile('deep.luac')"), "nil|deep.luac: code too deep in precompiled chunk");
    EXPECT_EQ(run("local parts = {chunk:sub(1, 100), chunk:sub(101)}; local i = 0;"
                  "return load(function() i = i + 1; return parts[i] end, '=parts')"),
              "nil|parts: code too deep in precompiled chunk");

    // The converter stops where the library's loader would, not later.
    std::string native;
    EXPECT_EQ(kx::lua_chunk_to_native(nested_chunk(200, 4), native), kx::ChunkFault::none);
    EXPECT_EQ(native, nested_chunk(200, 8));
    EXPECT_EQ(kx::lua_chunk_to_native(nested_chunk(201, 4), native), kx::ChunkFault::too_deep);
}

TEST_F(ChunkLimits, TheStockToolsDrawTheSameLineOnTheNativeForm) {
    win32stub::testing::TempDrive drive{'N'};
    drive.write("shallow.luac", nested_chunk(150, 8));
    drive.write("deep.luac", nested_chunk(250, 8));
    // luac's own message for the native form; ours for the system form.
    auto luac = [&](const char* name) {
        std::string out = drive.posix("out.txt");
        int status = std::system(("cd '" + drive.posix() + "' && luac5.1 -p " + name + " > " + out + " 2>&1").c_str());
        std::ifstream in(out);
        return std::to_string(status != 0) + ": " + std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(luac("shallow.luac"), "0: ");
    EXPECT_EQ(luac("deep.luac"), "1: luac5.1: deep.luac: code too deep in precompiled chunk\n");
    EXPECT_EQ(load(nested_chunk(250, 4)), "3: crafted: code too deep in precompiled chunk");
}

TEST_F(ChunkLimits, CountsAndSizesBeyondTheBytesLeftAreRefusedBeforeAnythingIsSized) {
    // One function of 56 bytes with no constants, children or debug information, padded to 92 bytes.
    const std::string good = nested_chunk(1, 4) + std::string(36, '\0');
    ASSERT_EQ(load(good), "0: loaded");
    struct Field {
        const char* what;
        std::size_t offset;
    };
    const Field fields[] = {
        {"source size", 12}, {"code count", 28},  {"constant count", 36}, {"function count", 40},
        {"line count", 44},  {"local count", 48}, {"upvalue count", 52},
    };
    for (const Field& field : fields) {
        for (std::int32_t huge : {0x7FFFFFFF, 0x10000000, 1000}) {
            SCOPED_TRACE(std::string(field.what) + " " + std::to_string(huge));
            std::string chunk = good;
            chunk.replace(field.offset, 4, i32(huge));
            LuaStateStats before;
            ASSERT_TRUE(kx_lua_state_stats(L, before));
            EXPECT_EQ(load(chunk), "3: crafted: unexpected end in precompiled chunk");
            LuaStateStats after;
            ASSERT_TRUE(kx_lua_state_stats(L, after));
            EXPECT_LT(after.peak_bytes, before.peak_bytes + 1024 * 1024);
        }
    }
}

TEST_F(ChunkLimits, EmptyStringsAreRefusedWhereTheRuntimeReadsThem) {
    EXPECT_EQ(luaL_dostring(L, "local u = 'up'; return string.dump(function(a) local s = 'abc'; return s .. a .. u end)"), 0);
    size_t size = 0;
    const char* dumped = lua_tolstring(L, -1, &size);
    const std::string good(dumped, size);
    lua_pop(L, 1);
    ASSERT_EQ(load(good), "0: loaded");
    auto emptied = [&](const std::string& string) {
        const std::string field = i32(static_cast<std::int32_t>(string.size() + 1)) + string + '\0';
        std::size_t at = good.find(field);
        EXPECT_NE(at, std::string::npos) << string;
        std::string chunk = good;
        chunk.replace(at, field.size(), i32(0));
        return chunk;
    };
    struct Case {
        const char* what;
        std::string chunk;
        kx::ChunkFault fault;
        const char* message;
    };
    const Case cases[] = {
        {"string constant", emptied("abc"), kx::ChunkFault::bad_constant, "3: crafted: bad constant in precompiled chunk"},
        {"local name", emptied("a"), kx::ChunkFault::missing_name, "3: crafted: missing name in precompiled chunk"},
        {"upvalue name", emptied("u"), kx::ChunkFault::missing_name, "3: crafted: missing name in precompiled chunk"},
        // The empty Lua string has a size of 1: its terminating NUL.
        {"empty but present", [&] {
             std::string chunk = good;
             chunk.replace(good.find(i32(4) + "abc"), 8, i32(1) + '\0');
             return chunk;
         }(), kx::ChunkFault::none, "0: loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string native;
        EXPECT_EQ(kx::lua_chunk_to_native(c.chunk, native), c.fault);
        EXPECT_EQ(load(c.chunk), c.message);
    }
}

}  // namespace
