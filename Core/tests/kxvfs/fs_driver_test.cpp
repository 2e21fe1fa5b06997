/*
 * Tests kxvfs::FSDriver, which walks a folder on the stub drive into a flat entry list, and the
 * Manager that mounts such folders. Each entry holds a kind (1 for files and 2 for folders in the
 * expected lists), a path under the mount point, a lower-cased key and the real path on disk.
 * Files open as readers, buffer futures or IFiles whose metadata comes from .metadata.json. The
 * driver reports open files until each is released, and the Manager then refuses to unmount.
 * Metadata errors stop parsing, keep the items read before them and log one message.
 */
#include <algorithm>

#include "kxvfs/Drivers/fs_driver.h"
#include "kxvfs/manager.h"
#include "kxvfs/metadata.h"
#include "kxvfs/vfs.h"
#include "support.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using win32stub::testing::TempDrive;

namespace {

// Renders each entry as "kind path", e.g. "1 /m/a/b.txt", so whole listings compare as strings.
std::vector<std::string> entries_of(const kxvfs::FSDriver& driver) {
    std::vector<std::string> out;
    for (const kxvfs::FSEntry& entry : driver.entries())
        out.push_back(std::to_string(entry.kind) + " " + entry.path);
    return out;
}

}  // namespace

TEST(FSDriver, WalksDepthFirstAndSpellingsOfTheSourceAgree) {
    TempDrive drive;
    drive.write("tree\\a\\b.txt", "b");
    drive.write("tree\\a\\Sub\\C.TXT", "c");
    drive.write("tree\\z.txt", "z");
    drive.write("tree\\.hidden", "h");
    kxvfs::FSDriver plain(1, "T:/tree", "T:/tree", "/m/", "");
    // Depth first: folder a and everything under it come before z.txt. .hidden is absent from the
    // listing.
    EXPECT_THAT(entries_of(plain), ElementsAre("2 /m/a", "1 /m/a/b.txt", "2 /m/a/Sub", "1 /m/a/Sub/C.TXT",
                                               "1 /m/z.txt"));
    const kxvfs::FSEntry& upper = plain.entries()[3];
    // The key is lower-cased, while path and real_path keep the case found on disk.
    EXPECT_EQ(upper.key, "/m/a/sub/c.txt");
    EXPECT_EQ(upper.real_path, "T:/tree/a/Sub/C.TXT");
    // Backslashes, doubled separators, "." parts and trailing separators all give the same listing
    // as "T:/tree".
    for (const char* source : {"T:\\tree", "T:\\\\tree\\.\\", "T:/./tree//"}) {
        SCOPED_TRACE(source);
        kxvfs::FSDriver other(1, source, source, "/m/", "");
        EXPECT_EQ(entries_of(other), entries_of(plain));
    }
    // Only entries 0 to 4 exist, so index 5 throws.
    EXPECT_THROW(plain.open(5), std::out_of_range);
}

TEST(FSDriver, FilesOpenReadAndCountWhileFoldersGiveNothing) {
    TempDrive drive;
    drive.write("tree\\a\\b.txt", "bytes of b");
    kxvfs::FSDriver driver(1, "T:/tree", "T:/tree", "/m/", "");
    // Entry 0 is folder a, which yields neither future nor reader. Entry 1 is b.txt, whose 10
    // bytes stat reports.
    EXPECT_EQ(driver.buf_future(0), nullptr);
    EXPECT_EQ(driver.reader(0), nullptr);
    kxvfs::FileStat stat;
    EXPECT_EQ(driver.stat(1, stat), 1);
    EXPECT_EQ(stat.size, 10u);

    kxvfs::IBufFuture* future = driver.buf_future(1);
    ASSERT_NE(future, nullptr);
    EXPECT_TRUE(driver.has_open_files());
    kx::BufferPtr out;
    EXPECT_EQ(content_of(future->get(out, nullptr)), "bytes of b");
    // After release the driver no longer counts the handle as open.
    future->release();
    EXPECT_FALSE(driver.has_open_files());

    kx::Reader* reader = driver.reader(1);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(driver.has_open_files());
    char text[32];
    EXPECT_EQ(std::string(text, reader->read(text, sizeof text)), "bytes of b");
    reader->release();
    EXPECT_FALSE(driver.has_open_files());
}

TEST(FSDriver, MetadataIsTypedAndFoundPerFile) {
    TempDrive drive;
    drive.write("tree\\b.txt", "b");
    drive.write("tree\\c.txt", "c");
    // Metadata is keyed by the file's real path. The int 2 is accepted as float 2.0, the item of
    // type "other" is dropped, and "ignored" matches no file.
    drive.write("tree\\.metadata.json", R"({
        "T:/tree/b.txt": {"n": {"type": "int", "value": 3}, "f": {"type": "float", "value": 2},
                          "s": {"type": "string", "value": "text"}, "skip": {"type": "other", "value": []},
                          "g": {"type": "float", "value": 0.5}},
        "ignored": 7})");
    kxvfs::FSDriver driver(1, "T:/tree", "T:/tree", "/m/", "");
    ASSERT_EQ(driver.entries().size(), 2u);
    kxvfs::IFile* b = driver.open(0);
    ASSERT_NE(b, nullptr);
    std::int64_t n = 0;
    double f = 0;
    const char* s = nullptr;
    EXPECT_TRUE(b->find_int_meta("n", &n));
    EXPECT_EQ(n, 3);
    // An int item is not found by the float lookup.
    EXPECT_FALSE(b->find_float_meta("n", &f));
    EXPECT_TRUE(b->find_float_meta("f", &f));
    EXPECT_EQ(f, 2.0);
    EXPECT_TRUE(b->find_float_meta("g", &f));
    EXPECT_EQ(f, 0.5);
    EXPECT_TRUE(b->find_string_meta("s", &s));
    EXPECT_STREQ(s, "text");
    EXPECT_FALSE(b->find_int_meta("skip", &n));
    b->release();
    kxvfs::IFile* c = driver.open(1);
    // c.txt has no metadata entry, so every lookup fails.
    EXPECT_FALSE(c->find_int_meta("n", &n));
    c->release();
}

TEST(ParseMetadata, ErrorsEndTheReadingKeepWhatCameBeforeAndAreLogged) {
    struct Case {
        const char* json;
        bool ok;
        std::size_t items;  // items of file "f" kept
    };
    // Empty text and a top-level array succeed with nothing read. Where "b" is bad, "a" parsed
    // before it stays in the table.
    const Case cases[] = {
        {"", true, 0},
        {"[1, 2]", true, 0},
        {R"({"f": {"a": {"type": "int", "value": 1}, "b": {"type": "int", "value": 2.5}}})", false, 1},
        {R"({"f": {"a": {"type": "int", "value": 1}, "b": 4}})", false, 1},
        {R"({"f": {"a": {"value": 1}}})", false, 0},
        {R"({"f": {"a": {"type": 1, "value": 1}}})", false, 0},
        {R"({"f": {"a": {"type": "string"}}})", false, 0},
        {R"({"f": {"a": {"type": "string", "value": 1}}})", false, 0},
        {R"({"f": {"a": )", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        kxvfs::MetaTable table;
        // One LogCapture per case, so each case's log is checked alone.
        LogCapture log;
        EXPECT_EQ(kxvfs::parse_metadata(c.json, table, "T:/src"), c.ok);
        std::string text = log.text();
        if (c.ok)
            EXPECT_THAT(text, Not(HasSubstr("KXCORESTATIC")));
        else
            EXPECT_THAT(text, HasFileLayerMessage("Can't read metadata for driver T:/src\n"));
        auto found = table.find("f");
        EXPECT_EQ(found == table.end() ? 0u : found->second.size(), c.items);
    }
}

TEST(FolderMounts, ManagerServesAFolderTree) {
    TempDrive drive;
    drive.write("tree\\Models\\Tank.uvk", "tank bytes");
    drive.write("tree\\readme.txt", "readme");
    // Broken JSON is only logged; the mount still succeeds.
    drive.write("tree\\.metadata.json", "{ not json");
    kxvfs::Manager vfs;
    std::uint64_t id;
    {
        LogCapture log;
        id = vfs.mount(drive.path("tree").c_str(), "/Data", true, "assets", false);
        ASSERT_NE(id, kxvfs::kInvalidMountId);
        // The driver name appears in lower case, t:/tree, though the drive letter was written in
        // upper case.
        EXPECT_THAT(log.text(), HasFileLayerMessage("Can't read metadata for driver t:/tree\n"));
    }
    // Lookups ignore case: /data/models/tank.uvk finds Models/Tank.uvk under the /Data mount.
    EXPECT_EQ(content_of(vfs.read_file("/data/models/tank.uvk", false)), "tank bytes");
    EXPECT_TRUE(vfs.exists("/DATA/Models"));
    std::vector<std::string> names = vfs.list("/data/", {}, true);
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("Models", "readme.txt"));
    kx::BufferPtr hint = kx::MemBuffer::create(0);
    // read_into fills the given empty buffer with the file's bytes.
    EXPECT_TRUE(vfs.read_into("/data/readme.txt", hint, false));
    EXPECT_EQ(content_of(hint), "readme");

    kxvfs::ReaderPtr reader = vfs.open_reader("/data/readme.txt", false);
    ASSERT_TRUE(reader);
    kxvfs::IFile* open = vfs.open("/data/models/tank.uvk", kxvfs::RO, false);
    ASSERT_NE(open, nullptr);
    {
        LogCapture log;
        // The open reader and IFile make the unmount fail. Afterwards the mounted files are no
        // longer found, yet both open handles still read their contents.
        EXPECT_FALSE(vfs.unmount_by_tag("assets"));
        EXPECT_THAT(log.text(), HasFileLayerMessage("Can't unmount driver FSDriver:t:/tree(assets). Reason: as it "
                                                    "has files opened\n"));
    }
    EXPECT_FALSE(vfs.exists("/data/readme.txt"));
    char text[16];
    EXPECT_EQ(std::string(text, reader->read(text, sizeof text)), "readme");
    EXPECT_EQ(std::string(text, open->read(text, sizeof text)), "tank bytes");
    open->release();
    reader.reset();
}

TEST(FolderMounts, RealFolderListingsJoinWithASlash) {
    TempDrive drive;
    drive.write("data\\one.txt", "1");
    drive.write("data\\sub\\two.txt", "2");
    kxvfs::Manager vfs;
    // A path that is no mount point is listed from the real folder, and each name is joined to the
    // given path with '/'.
    std::vector<kxvfs::ListEntry> entries = vfs.list_with_kinds(drive.path("data"), {}, false);
    std::vector<std::string> texts;
    for (const auto& entry : entries)
        texts.push_back(entry.text + ":" + std::to_string(entry.kind));
    std::sort(texts.begin(), texts.end());
    EXPECT_THAT(texts, ElementsAre("T:\\data/one.txt:1", "T:\\data/sub:2"));
    // With a trailing separator in the given path, no extra '/' is added.
    EXPECT_THAT(vfs.list(drive.path("data\\"), {}, false), testing::Contains("T:\\data\\one.txt"));
}

TEST(FolderMounts, FilesAndFoldersThatAreNotFoldersAreNotMounted) {
    TempDrive drive;
    std::string file = drive.write("file.txt", "x");
    kxvfs::Manager vfs;
    LogCapture log;
    // The plain file is rejected once the zip driver has also failed on it. The missing folder
    // fails too but adds no line, so exactly two messages appear.
    EXPECT_EQ(vfs.mount(file.c_str(), "/m", true, "", false), kxvfs::kInvalidMountId);
    EXPECT_EQ(vfs.mount(drive.path("none").c_str(), "/m", true, "", true), kxvfs::kInvalidMountId);
    std::string text = log.text();
    // The zip driver tells why the file is no archive either.
    EXPECT_THAT(text, HasFileLayerMessage("Drivers errors while mounting t:/file.txt:\n"));
    EXPECT_THAT(text, HasFileLayerMessage(
                          "\tZipDriver: Failed to open zip archive t:/file.txt. Reason: Invalid zip signature.\n"));
    EXPECT_EQ(count_of(text, "KXCORESTATIC"), 2u);
}
