/*
 * Tests the io library of a folder-fixture state. The library holds six functions, and the same
 * functions serve as methods of file handles, whose metatable is kept in the registry as 'KX.io'.
 * The tests cover open modes and refusals, write and read formats, handles that are closed or are
 * other values, release of files by close and by collection, and files of 1 MiB or more, which are
 * read as a stream. Scripts run through run, whose results are joined with '|'; files are checked
 * back through their real paths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lua_fixture.h"

namespace {

using LuaIo = LuaFolderFixture;

std::string content(const std::string& posix) {
    // Binary mode keeps CR bytes, so expectations can see exactly what was written.
    std::ifstream in(posix, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(LuaIo, LibraryHasOnlyTheSystemsFunctionsAlsoAsMethods) {
    EXPECT_EQ(run("local names = {} for k in pairs(io) do names[#names + 1] = k end table.sort(names)"
                  "return table.concat(names, ' ')"),
              "close flush lines open read write");
    here.write("f.txt", "x");
    // m.__index == m means methods are looked up on the metatable itself, which also holds open
    // and __gc.
    EXPECT_EQ(run("local f = io.open('f.txt') local m = getmetatable(f)"
                  "return m == debug.getregistry()['KX.io'], m.__index == m, type(m.open), type(m.__gc), f:read()"),
              "true|true|function|function|x");
}

TEST_F(LuaIo, OpenRefusesWhatItCannotServe) {
    here.write("f.txt", "x");
    struct Case {
        const char* script;
        const char* result;
    };
    // Only the r and w families are served; an unknown or empty mode gets its own message. Paths
    // starting with '/' go to the virtual file system, and a missing filename raises an argument
    // error.
    const Case cases[] = {
        {"return io.open('missing.txt')", "nil|can't open \"missing.txt\" for 'r'"},
        {"return io.open('Temp', 'rb')", "nil|can't open \"Temp\" for 'rb'"},  // a folder is not a file
        {"return io.open('f.txt', 'x')", "nil|io.open(f.txt): only 'r' and 'w' are supported on VFS"},
        {"return io.open('f.txt', '')", "nil|io.open(f.txt): only 'r' and 'w' are supported on VFS"},
        {"return io.open('no\\\\such\\\\folder.txt', 'w')", "nil|can't open \"no\\such\\folder.txt\" for 'w'"},
        {"return io.open('/f.txt', 'w')", "nil|can't open \"/f.txt\" for 'w'"},  // the virtual file system is read-only
        {"return io.open('/f.txt')", "nil|can't open \"/f.txt\" for 'r'"},  // and nothing is mounted
        {"return pcall(io.open)", "false|bad argument #1 to '?' (requires a filename)"},
        {"return pcall(io.open, {})", "false|bad argument #1 to '?' (requires a filename)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run(c.script), c.result);
    }
    // Called for its effect alone, so the log check that follows sees only this open's line.
    log();
    EXPECT_EQ(run("return io.open('/f.txt', 'a')"), "nil|can't open \"/f.txt\" for 'a'");
    EXPECT_EQ(log(), line("ERROR  ", "KXCORESTATIC", "Can't open file '/f.txt' from real path fs."));
}

TEST_F(LuaIo, WriteTruncatesAppendsAndReadModesNeverWrite) {
    here.write("out.txt", "a much longer old content");
    // write returns no values and writes numbers as text; the table and the boolean add nothing,
    // and 'w' truncates the longer old content.
    EXPECT_EQ(run("local f = io.open('out.txt', 'w') local n = select('#', f:write('a', 1, 2.5, {}, true, '\\n'))"
                  "f:close() return n"),
              "0");
    EXPECT_EQ(content(here.posix("out.txt")), "a12.5\n");
    // 'a+' appends to the end, and close returns no values.
    EXPECT_EQ(run("local f = io.open('out.txt', 'a+') f:write('z') return select('#', f:close())"), "0");
    EXPECT_EQ(run("local f = io.open('new.txt', 'wb') f:write('n') f:flush() f:close()"), "");
    EXPECT_EQ(content(here.posix("out.txt")), "a12.5\nz");
    EXPECT_EQ(content(here.posix("new.txt")), "n");
    // r+ opens for reading only.
    EXPECT_EQ(run("local f = io.open('out.txt', 'r+') f:write('XX') return f:read('*a')"), "a12.5\nz");
    EXPECT_EQ(content(here.posix("out.txt")), "a12.5\nz");
}

TEST_F(LuaIo, ReadFormats) {
    here.write("crlf.txt", "a\r\nb");
    here.write("text.txt", "line one\n\nr\rest\nlast");
    struct Case {
        const char* script;
        const char* result;
    };
    const Case cases[] = {
        {"local f = io.open('crlf.txt') return f:read(), f:read(), f:read()", "a|b|nil"},
        {"local f = io.open('crlf.txt') return f:read('*l'), f:read('*a'), f:read('*a'), f:read(1)", "a|b||"},
        {"local f = io.open('text.txt') return f:read(0), f:read(4), f:read('2'), f:read('*l'), f:read()",
         "|line| o|ne|"},
        {"local f = io.open('text.txt') f:read() f:read() return f:read(), f:read(100)", "rest|last"},
        {"local f = io.open('text.txt') return select('#', f:read(-1)), select('#', f:read('*x')), f:read(2)",
         "0|0|li"},
        {"return pcall(io.read, io.open('text.txt'), '*n')", "false|io.read('*n') is not supported"},
        {"return pcall(io.read, io.open('text.txt'), 'l')", "false|bad argument #2 to '?' (invalid option)"},
        {"local t = {} for l in io.open('text.txt'):lines() do t[#t + 1] = '<' .. l .. '>' end "
         "return table.concat(t)",
         "<line one><><rest><last>"},
        {"local f = io.open('crlf.txt') local it = f:lines() f:close() return select('#', it())", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run(c.script), c.result);
    }
}

TEST_F(LuaIo, ClosedHandlesAndOtherValuesGiveNoResults) {
    here.write("f.txt", "x");
    EXPECT_EQ(run("local f = io.open('f.txt') f:close() return select('#', f:read()), select('#', f:write('y')),"
                  "select('#', f:lines()), select('#', f:close())"),
              "0|0|0|0");
    // Values that are not handles give no results; even a table that carries the handle metatable
    // is not accepted.
    EXPECT_EQ(run("return select('#', io.read({})), select('#', io.read(42)), select('#', io.lines(io))"), "0|0|0");
    EXPECT_EQ(run("local f = io.open('f.txt') return select('#', io.read(setmetatable({}, getmetatable(f))))"), "0");
}

TEST_F(LuaIo, CloseAndCollectionReleaseTheFile) {
    // A file open for writing shares reading only, so a second writer shows whether the first still holds it.
    EXPECT_EQ(run("f = io.open('w.txt', 'w') return io.open('w.txt', 'w')"), "nil|can't open \"w.txt\" for 'w'");
    // After close, a second writer succeeds.
    EXPECT_EQ(run("f:close() return type(io.open('w.txt', 'w'))"), "userdata");
    // The handle opened just before was never kept, so only its collection lets this third writer
    // open the file.
    EXPECT_EQ(run("collectgarbage() return type(io.open('w.txt', 'w'))"), "userdata");
}

// Files of 1 MiB and more are read as they stream from the file rather than whole; lines cross the handle's
// buffer and pieces mix buffered and direct reads.
TEST_F(LuaIo, LargeFilesStreamWithTheSameResults) {
    std::string text;
    for (int i = 0; text.size() < 0x100000 + 5000; ++i)
        text += std::string(static_cast<size_t>(i % 3000), static_cast<char>('a' + i % 26)) + (i % 7 ? "\n" : "\r\n");
    text += "tail";
    here.write("big.txt", text);
    std::string lines_joined;
    // The expected lines come from splitting at LF and removing CRs, each one followed by '|'; the
    // final "tail" counts as a line without a newline.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        std::string l = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::erase(l, '\r');
        lines_joined += l + "|";
        start = end == std::string::npos ? text.size() : end + 1;
    }
    EXPECT_EQ(run("local t = {} for l in io.open('big.txt'):lines() do t[#t + 1] = l end "
                  "return table.concat(t, '|') .. '|'"),
              lines_joined);
    // The first line is the empty CRLF line, so its length is 0, and the rest is everything after
    // those 2 bytes.
    EXPECT_EQ(run("local f = io.open('big.txt') local first = f:read() local rest = f:read('*a')"
                  "return #first, rest"),
              "0|" + text.substr(2));
    // read(1) takes the leading CR and read() ends that line, so the 5000-byte piece starts at
    // offset 2. After '*a', read(1) gives "" and read() gives nil.
    EXPECT_EQ(run("local f = io.open('big.txt') f:read(1) f:read() local piece = f:read(5000) f:read('*a')"
                  "return piece, f:read(1), f:read()"),
              text.substr(2, 5000) + "||nil");
}

}  // namespace
