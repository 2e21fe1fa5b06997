/*
 * Checks that chunks dumped by this build use the system layout with four-byte string sizes, and
 * that they load and run through every loader. They must also convert byte for byte to and from
 * the stock luac5.1 layout with kx::lua_chunk_to_native and kx::lua_chunk_to_system. Damaged or
 * hostile chunks must fail with the same fault in the converter and the same message in the
 * loader. Each test gets a fresh Lua state and its own temporary folder, which TearDown removes.
 * Several tests shell out to luac5.1 and lua5.1 with single-quoted paths, so they need those tools
 * and a POSIX shell.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kxvfs/lua/chunk_convert.h"
#include "kxvfs/lua/kx_lua.h"

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(KX_TEST_DATA_DIR) + "/closures.lua";
// The string that closures.lua returns, used to compare every load path against the plain source
// run.
const std::string kScriptResult = "11,16,true,false,42,-7.25,1.0000000000000001e+300,4.9406564584124654e-324,[],3,0,600,q,2,nil,\xe4\xb8\xad";

std::string read_file(const fs::path& path) {
    // Binary mode, so chunk bytes are read unchanged.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next line uses it.
    std::ofstream(path, std::ios::binary) << bytes;
}

class ChunkTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        // Installed after luaL_openlibs, so the chunk functions under test are in place when each
        // test starts.
        kx_lua_open_chunk_functions(L);
        // Seed and test name in the folder name keep concurrent or repeated runs from sharing
        // files.
        dir = fs::temp_directory_path() / ("kxlua_chunk_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The state is closed before its folder is removed.
        lua_close(L);
        fs::remove_all(dir);
    }

    // Runs text and returns its one result as a string, or the error text.
    std::string run(const std::string& text) {
        // A load error and a runtime error both leave one message on the stack, so one branch
        // handles either and keeps the stack balanced.
        if (luaL_loadstring(L, text.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + error;
        }
        size_t size = 0;
        // Passing a size keeps embedded NULs, which dumped chunks contain. Numbers come back
        // converted to text.
        const char* s = lua_tolstring(L, -1, &size);
        std::string result = s ? std::string(s, size) : "(not a string)";
        lua_pop(L, 1);
        return result;
    }

    // Dumps the function at the top of the stack with kx_lua_dump and pops it.
    std::string dump_top() {
        std::string out;
        // The captureless lambda converts to lua_Writer and appends each piece to out through the
        // user-data pointer. Returning 0 lets the dump continue.
        int status = lua_dump(L, [](lua_State*, const void* p, size_t n, void* ud) {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
            return 0;
        }, &out);
        EXPECT_EQ(status, 0);
        lua_pop(L, 1);
        return out;
    }

    std::string dump_file(const std::string& path, const std::string& chunkname) {
        std::string source = read_file(path);
        // The chunk name must start with "@" to match what luac records, or the native comparison
        // differs.
        EXPECT_EQ(luaL_loadbuffer(L, source.data(), source.size(), chunkname.c_str()), 0) << lua_tostring(L, -1);
        return dump_top();
    }

    // Loads bytes as a chunk; returns the status and leaves the message (or the function) in `message`.
    int load(const std::string& bytes, std::string* message = nullptr) {
        // The "=test" name makes messages begin with "test:", as the expected texts assume.
        int status = luaL_loadbuffer(L, bytes.data(), bytes.size(), "=test");
        if (message)
            *message = status == 0 ? "" : lua_tostring(L, -1);
        // Pops the function or the message alike, so the stack stays balanced either way.
        lua_pop(L, 1);
        return status;
    }

    lua_State* L = nullptr;
    fs::path dir;
};

TEST_F(ChunkTest, DumpWritesSystemHeaderAndFourByteStringSizesCountingTheNul) {
    std::string chunk = run("return string.dump(function() return 'ab' end)");
    ASSERT_EQ(chunk.substr(0, 12), std::string("\x1bLua\x51\x00\x01\x04\x04\x04\x08\x00", 12));
    // 'ab' is stored with a size of 3, counting its NUL, written in four bytes.
    EXPECT_NE(chunk.find(std::string("\x03\x00\x00\x00" "ab\x00", 7)), std::string::npos);
    lua_pushlstring(L, chunk.data(), chunk.size());
    lua_setglobal(L, "chunk");
    EXPECT_EQ(run("return loadstring(chunk)()"), "ab");
}

TEST_F(ChunkTest, DumpedScriptRunsWithTheSameResultsThroughEveryLoader) {
    std::string source = read_file(kScript);
    ASSERT_EQ(run(source), kScriptResult);
    std::string chunk = dump_file(kScript, "@closures.lua");
    lua_pushlstring(L, chunk.data(), chunk.size());
    lua_setglobal(L, "chunk");
    EXPECT_EQ(run("return loadstring(chunk)()"), kScriptResult);
    // Dumping a function loaded from a dump must give a chunk that still runs the same.
    EXPECT_EQ(run("local f = assert(loadstring(chunk)); return loadstring(string.dump(f))()"), kScriptResult);
    // load() pieces of one byte: the binary chunk is gathered whole before it is converted.
    EXPECT_EQ(run("local i = 0; return assert(load(function() i = i + 1; return chunk:sub(i, i) ~= '' and chunk:sub(i, i) or nil end))()"),
              kScriptResult);
    // The system layout is the native one with narrower string sizes only, so it is shorter.
    EXPECT_LT(chunk.size(), run("return string.dump(assert(loadstring(chunk)))").size() + 1);
}

TEST_F(ChunkTest, NativeFormEqualsWhatTheStockCompilerWrites) {
    fs::path native = dir / "stock.luac";
    // luac names the chunk "@" + the name it was given; the dump must carry the same.
    std::string command = "cd '" + std::string(KX_TEST_DATA_DIR) + "' && luac5.1 -o '" + native.string() + "' closures.lua";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string system_chunk = dump_file(kScript, "@closures.lua");
    std::string converted;
    ASSERT_EQ(kx::lua_chunk_to_native(system_chunk, converted), kx::ChunkFault::none);
    // Byte for byte equal to luac's file, so the converted form is exactly the stock one.
    EXPECT_EQ(converted, read_file(native));
    // And the converted chunk runs in the stock interpreter with the same result.
    fs::path ours = dir / "ours.luac";
    write_file(ours, converted);
    fs::path runner = dir / "run.lua";
    write_file(runner, "io.write(dofile('" + ours.string() + "'))");
    fs::path out = dir / "out.txt";
    ASSERT_EQ(std::system(("lua5.1 '" + runner.string() + "' > '" + out.string() + "'").c_str()), 0);
    EXPECT_EQ(read_file(out), kScriptResult);
}

TEST_F(ChunkTest, StrippedStockChunkSurvivesTheRoundTripAndLoadsInTheSystemLayout) {
    fs::path native = dir / "stripped.luac";
    // -s strips debug information. The round trip must still give back the stock bytes exactly.
    ASSERT_EQ(std::system(("luac5.1 -s -o '" + native.string() + "' '" + kScript + "'").c_str()), 0);
    std::string stock = read_file(native);
    std::string system_chunk, back;
    ASSERT_EQ(kx::lua_chunk_to_system(stock, system_chunk), kx::ChunkFault::none);
    ASSERT_EQ(kx::lua_chunk_to_native(system_chunk, back), kx::ChunkFault::none);
    EXPECT_EQ(back, stock);
    ASSERT_EQ(luaL_loadbuffer(L, system_chunk.data(), system_chunk.size(), "=stripped"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(std::string(lua_tostring(L, -1)), kScriptResult);
}

TEST_F(ChunkTest, StockCompilerChunkIsRefusedAsBadHeader) {
    fs::path native = dir / "stock.luac";
    ASSERT_EQ(std::system(("luac5.1 -o '" + native.string() + "' '" + kScript + "'").c_str()), 0);
    std::string message;
    // A stock native chunk is refused at the header, because the loader takes only the system
    // layout.
    EXPECT_EQ(load(read_file(native), &message), LUA_ERRSYNTAX);
    EXPECT_EQ(message, "test: bad header in precompiled chunk");
    std::string stock = read_file(native);
    lua_pushlstring(L, stock.data(), stock.size());
    lua_setglobal(L, "chunk");
    EXPECT_EQ(run("local f, e = loadstring(chunk, '=stock'); return tostring(f) .. ' ' .. e"),
              "nil stock: bad header in precompiled chunk");
}

TEST_F(ChunkTest, DamagedSystemChunksFailWithTheLoadersOwnMessages) {
    std::string good = run("return string.dump(function(a) local s = 'abc'; return s .. a, 1.5, true end)");
    ASSERT_GT(good.size(), 40u);
    // The constant "abc" follows its type byte 4; turn the type into 9.
    size_t abc = good.find(std::string("\x04\x04\x00\x00\x00" "abc", 8));
    ASSERT_NE(abc, std::string::npos);
    std::string bad_constant = good;
    bad_constant[abc] = 9;

    struct Case {
        const char* what;
        std::string bytes;
        kx::ChunkFault fault;
        const char* message;
    };
    // Each case must give its fault from the converter and LUA_ERRSYNTAX with its message from the
    // loader.
    const Case cases[] = {
        {"short header", good.substr(0, 7), kx::ChunkFault::truncated, "test: unexpected end in precompiled chunk"},
        {"cut in a string", good.substr(0, abc + 6), kx::ChunkFault::truncated, "test: unexpected end in precompiled chunk"},
        {"cut before the end", good.substr(0, good.size() - 1), kx::ChunkFault::truncated,
         "test: unexpected end in precompiled chunk"},
        {"unknown constant", bad_constant, kx::ChunkFault::bad_constant, "test: bad constant in precompiled chunk"},
        {"wrong size byte", [&] { std::string s = good; s[8] = 8; return s; }(), kx::ChunkFault::bad_header,
         "test: bad header in precompiled chunk"},
        {"wrong version", [&] { std::string s = good; s[4] = 0x52; return s; }(), kx::ChunkFault::bad_header,
         "test: bad header in precompiled chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string native;
        EXPECT_EQ(kx::lua_chunk_to_native(c.bytes, native), c.fault);
        std::string message;
        EXPECT_EQ(load(c.bytes, &message), LUA_ERRSYNTAX);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(ChunkTest, NegativeCountIsRefused) {
    // Header, empty source, line numbers, counts and stack size, then a code count of -1.
    std::string chunk(kx::lua_system_chunk_header());
    chunk += std::string("\x00\x00\x00\x00", 4) + std::string(8, '\0') + std::string(4, '\0') + "\xff\xff\xff\xff";
    std::string native;
    // A count of -1 is refused as a bad integer rather than read as a huge size.
    EXPECT_EQ(kx::lua_chunk_to_native(chunk, native), kx::ChunkFault::bad_integer);
    std::string message;
    EXPECT_EQ(load(chunk, &message), LUA_ERRSYNTAX);
    EXPECT_EQ(message, "test: bad integer in precompiled chunk");
}

TEST_F(ChunkTest, StringSizeBeyondFourBytesCannotBeWritten) {
    // A native chunk whose source string claims 4 GiB: the size is refused before any byte is read.
    std::string chunk(kx::lua_native_chunk_header());
    const unsigned long long huge = 0x100000000ULL;
    chunk.append(reinterpret_cast<const char*>(&huge), 8);
    std::string system_chunk;
    // 0x100000000 does not fit in four bytes, so the conversion fails before any string byte is
    // read.
    EXPECT_EQ(kx::lua_chunk_to_system(chunk, system_chunk), kx::ChunkFault::string_too_big);
    const unsigned long long largest = 0xFFFFFFFFULL;  // fits; then the chunk is merely cut short
    // Rewrites the eight-byte source size just appended to 0xFFFFFFFF, which fits.
    chunk.replace(12, 8, reinterpret_cast<const char*>(&largest), 8);
    EXPECT_EQ(kx::lua_chunk_to_system(chunk, system_chunk), kx::ChunkFault::truncated);
}

TEST_F(ChunkTest, TextChunksAndReaderErrorsBehaveAsInTheLibrary) {
    // Concatenating '' turns the number 3 into the string run returns.
    EXPECT_EQ(run("return loadstring('return 1 + 2')() .. ''"), "3");
    EXPECT_EQ(run("local f, e = loadstring('return +', '=x'); return e"), "x:1: unexpected symbol near '+'");
    EXPECT_EQ(run("local parts = {'return ', '\"pie', 'ces\"'}; local i = 0;"
                  "return load(function() i = i + 1; return parts[i] end)()"),
              "pieces");
    // The reader returned a table. gsub strips the location prefix, and the parentheses keep only
    // its first result.
    EXPECT_EQ(run("local f, e = load(function() return {} end); return (e:gsub('^.*: ', ''))"),
              "reader function must return a string");
    // Level 0 leaves the reader's message without a position.
    EXPECT_EQ(run("local f, e = load(function() error('boom', 0) end); return e"), "boom");
    // A reader that returns nil at once gives an empty chunk, which still loads as a function.
    EXPECT_EQ(run("local f = load(function() return nil end); return type(f)"), "function");
    // print is a C function, so string.dump refuses it.
    EXPECT_EQ(run("local ok, e = pcall(string.dump, print); return e"), "unable to dump given function");
}

}  // namespace
