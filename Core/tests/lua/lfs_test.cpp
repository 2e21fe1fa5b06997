/*
 * Tests the lfs table and the os file functions of a folder-fixture state: attributes, creating
 * and deleting folders, dir iteration with its state table, folder locations, the normpath and
 * realpath helpers, md5sum checked against the system md5sum tool, and lock files held as raw
 * handles until closed. Missing targets mostly give no values or nil and a message, while a
 * missing required argument raises an argument error. The last test also records which os
 * functions are absent.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "lua_fixture.h"
#include "win32/sync.h"

namespace {

using Lfs = LuaFolderFixture;

TEST_F(Lfs, AttributesOfFilesAndFolders) {
    here.write("five.txt", "12345");
    // attributes returns a table with mode, size and modification, the last one a number.
    EXPECT_EQ(run("local a = lfs.attributes('five.txt') return a.mode, a.size, type(a.modification)"), "file|5|number");
    EXPECT_EQ(run("return lfs.attributes('five.txt', 'size'), lfs.attributes('Temp', 'mode')"), "5|directory");
    // An unknown attribute name returns no values, and so does a missing file.
    EXPECT_EQ(run("return select('#', lfs.attributes('five.txt', 'owner'))"), "0");
    EXPECT_EQ(run("return select('#', lfs.attributes('missing.txt'))"), "0");
    EXPECT_EQ(run("return lfs.attributes('five.txt', 'modification') > 1600000000"), "true");
    EXPECT_EQ(run("return pcall(lfs.attributes)"), "false|bad argument #1 to '?' (filepath is required)");
    EXPECT_EQ(run("return pcall(lfs.attributes, {})"), "false|bad argument #1 to '?' (filepath is required)");
}

TEST_F(Lfs, MkdirAndRmdir) {
    EXPECT_EQ(run("return lfs.mkdir('made')"), "true");
    EXPECT_TRUE(std::filesystem::is_directory(here.posix("made")));
    EXPECT_EQ(run("return lfs.mkdir('made')"), "true");  // existing: no system call
    // mkdir does not create missing parents.
    EXPECT_EQ(run("return lfs.mkdir('no/such/parent')"), "nil|can't create directory \"no/such/parent\"");
    here.write("made/inner.txt", "x");
    // A folder that still has content is refused; it is removed once the file is gone.
    EXPECT_EQ(run("return lfs.rmdir('made')"), "nil|can't delete directory \"made\"");
    std::filesystem::remove(here.posix("made/inner.txt"));
    EXPECT_EQ(run("return lfs.rmdir('made')"), "true");
    EXPECT_FALSE(std::filesystem::exists(here.posix("made")));
    // Deleting a folder that is not there counts as success.
    EXPECT_EQ(run("return lfs.rmdir('never-there')"), "true");
    EXPECT_EQ(run("return pcall(lfs.mkdir)"), "false|bad argument #1 to '?' (path is required)");
    EXPECT_EQ(run("return pcall(lfs.rmdir)"), "false|bad argument #1 to '?' (path is required)");
}

TEST_F(Lfs, DirListsVisibleEntriesInOrderAndCloses) {
    here.write("list/a", "");
    here.write("list/b", "");
    here.write("list/.hidden", "");
    // Names starting with a dot are left out, and the rest come in order.
    EXPECT_EQ(run("local names = {} for name in lfs.dir('list') do names[#names + 1] = name end "
                  "return table.concat(names, ',')"),
              "a,b");
    // The second value from dir is a table holding the entry count n, a next method and the
    // position i.
    EXPECT_EQ(run("local it, t = lfs.dir('list') return t.n, t:next(), t:next(), t:next(), t:next(), t.i"),
              "2|a|b|nil|nil|4");
    // close empties the table, clearing even its entries and methods.
    EXPECT_EQ(run("local it, t = lfs.dir('list') it() t:close() return t.n, t.next, t.close, t.i, t[1], t[2]"),
              "nil|nil|nil|nil|nil|nil");
    // A missing folder loops zero times; its table has no n but still has next.
    EXPECT_EQ(run("local n = 0 for name in lfs.dir('missing') do n = n + 1 end local _, t = lfs.dir('missing')"
                  "return n, t.n, type(t.next)"),
              "0|nil|function");
    // A wrong self argument raises, with the internal function name as the message.
    EXPECT_EQ(run("return pcall(lfs.dir(''), 42)"), "false|bad argument #1 to '?' (kx_lua_vfs:lfs_dir_walk)");
    EXPECT_EQ(run("local _, t = lfs.dir('list') return pcall(t.close, 1)"),
              "false|bad argument #1 to '?' (kx_lua_vfs:lfs_dir_close)");
}

TEST_F(Lfs, FoldersLocationsAndPaths) {
    EXPECT_EQ(run("return lfs.currentdir(), lfs.writedir(), lfs.tempdir()"), "./|./|./Temp/");
    EXPECT_EQ(run("return pcall(lfs.chdir, 'x')"), "false|can't chdir on VFS");
    // Adding a name that is already present returns false and keeps the first path.
    EXPECT_EQ(run("return lfs.add_location('assets', 'H:\\\\assets'), lfs.add_location('assets', 'elsewhere')"),
              "true|false");
    // Only the colon and backslash of the second location's path are checked, so its drive letter
    // is left open.
    EXPECT_EQ(run("local l = lfs.locations() return l.n > 1, l[1].name, l[1].path, l[2].path:sub(2)"),
              "true|assets|H:\\assets|:\\");
    EXPECT_EQ(run("return lfs.del_location('assets'), lfs.del_location('assets')"), "true|false");
    EXPECT_EQ(run("return pcall(lfs.add_location, 'x')"), "false|lfs.add_location(name, path)");
    EXPECT_EQ(run("return pcall(lfs.del_location)"), "false|bad argument #1 to '?' (lfs.del_location(name))");

    // Backslashes become slashes, doubled slashes and "./" collapse, and the trailing slash stays.
    EXPECT_EQ(run("return lfs.normpath('a\\\\b//./c/')"), "a/b/c/");
    // Paths are cut to 255 characters.
    EXPECT_EQ(run("return #lfs.normpath(string.rep('x', 300)), lfs.normpath(string.rep('x', 300)) == string.rep('x', 255)"),
              "255|true");
    EXPECT_EQ(run("return lfs.realpath('Temp\\\\x.lua'), lfs.realpath('.')"), "H:\\Temp\\x.lua|H:\\");
    EXPECT_EQ(run("return pcall(lfs.normpath)"), "false|bad argument #1 to '?' (lfs.normpath(path))");
    EXPECT_EQ(run("return pcall(lfs.realpath)"), "false|bad argument #1 to '?' (lfs.realpath(path))");
}

// The digest as the md5sum tool prints it.
std::string md5sum_tool(const std::string& posix) {
    // The digest is written to a file next to the input; the first token read back is the hex
    // digest, before the file name that md5sum prints.
    std::string out = posix + ".md5";
    if (std::system(("md5sum '" + posix + "' > '" + out + "'").c_str()) != 0)
        return "md5sum failed";
    std::ifstream in(out);
    std::string digest;
    in >> digest;
    return digest;
}

TEST_F(Lfs, Md5sumAgreesWithTheMd5sumTool) {
    std::string binary;
    for (int i = 0; i < 4097; ++i)
        binary += static_cast<char>(i * 7);
    here.write("empty.bin", "");
    here.write("abc.txt", "abc");
    here.write("odd.bin", binary);
    EXPECT_EQ(run("return lfs.md5sum('empty.bin'), lfs.md5sum('abc.txt')"),
              "d41d8cd98f00b204e9800998ecf8427e|900150983cd24fb0d6963f7d28e17f72");
    for (const char* name : {"empty.bin", "abc.txt", "odd.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run(std::string("return lfs.md5sum('H:\\\\") + name + "')"), md5sum_tool(here.posix(name)));
    }
    log();
    EXPECT_EQ(run("return select('#', lfs.md5sum('missing.bin'))"), "0");
    EXPECT_NE(log().find("missing.bin"), std::string::npos);  // the file layer reports why
    EXPECT_EQ(run("return pcall(lfs.md5sum)"), "false|bad argument #1 to '?' (lfs.md5sum(path))");
    EXPECT_EQ(run("local n = 0 for _ in pairs(lfs) do n = n + 1 end return n"), "15");
}

TEST_F(Lfs, LockFileIsHeldUntilTheProcessLetsGo) {
    // The lock file is created under the Temp folder, and the returned value is a userdata.
    EXPECT_EQ(run("first = lfs.create_lockfile('app.lock') return type(first)"), "userdata");
    EXPECT_TRUE(std::filesystem::exists(here.posix("Temp/app.lock")));
    EXPECT_EQ(run("return lfs.create_lockfile('app.lock')"), "nil|32");  // sharing violation
    // A leftover file of that name (held by nobody) is replaced, and the lock is taken.
    here.write("Temp/stale.lock", "left over");
    EXPECT_EQ(run("second = lfs.create_lockfile('stale.lock') return type(second)"), "userdata");
    EXPECT_EQ(run("return pcall(lfs.create_lockfile)"), "false|bad argument #1 to '?' (lfs.create_lockfile(lockname))");
    // What the process does at its end: the files go with their handles.
    for (const char* lock : {"first", "second"}) {
        // Each lock is a raw handle that CloseHandle accepts; the existence checks below show that
        // closing it removes the file.
        lua_getglobal(L, lock);
        EXPECT_TRUE(CloseHandle(lua_touserdata(L, -1)));
        lua_pop(L, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(here.posix("Temp/app.lock")));
    EXPECT_FALSE(std::filesystem::exists(here.posix("Temp/stale.lock")));
}

TEST_F(Lfs, OsFileFunctions) {
    here.write("old.txt", "x");
    EXPECT_EQ(run("return os.rename('old.txt', 'new.txt')"), "true");
    EXPECT_TRUE(std::filesystem::exists(here.posix("new.txt")));
    // A failed rename returns nil and a message that points to the log.
    EXPECT_EQ(run("return os.rename('old.txt', 'other.txt')"), "nil|os.rename('old.txt', 'other.txt') failed. See log for details.");
    EXPECT_EQ(run("return os.remove('new.txt')"), "true");
    EXPECT_FALSE(std::filesystem::exists(here.posix("new.txt")));
    EXPECT_EQ(run("return os.remove('new.txt')"), "nil|os.remove('new.txt') failed. See log for details.");
    EXPECT_EQ(run("return pcall(os.remove)"), "false|bad argument #1 to '?' (path is required)");
    // With one argument missing, the new name is the one reported; with none, the old name is
    // reported.
    EXPECT_EQ(run("return pcall(os.rename, 'a')"), "false|bad argument #2 to '?' (newname is required)");
    EXPECT_EQ(run("return pcall(os.rename)"), "false|bad argument #1 to '?' (oldname is required)");
    // exit, tmpname and setlocale are absent, while open_uri is present.
    EXPECT_EQ(run("return os.exit, os.tmpname, os.setlocale, type(os.open_uri)"), "nil|nil|nil|function");
}

}  // namespace
