/*
 * Tests how kxvfs::Manager mounts, orders lookups, unmounts, remounts, indexes directories and
 * refuses writes. Each ManagerTest replaces the manager's factories with fake_factory, which
 * builds a FakeDriver from an entry of the shared fake_sources() table that SetUp resets, so
 * mounts need no real files. Logs are checked through LogCapture and HasFileLayerMessage.
 * driver_at reaches mounted drivers in the manager's own order, so a test can read mount counts or
 * mark files as open. A last test checks which factories the global manager from get_vfs starts
 * with.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "kx/utf8.h"
#include "kxvfs/Drivers/fs_driver.h"
#include "kxvfs/Drivers/kxcz_driver.h"
#include "kxvfs/Drivers/zip_driver.h"
#include "kxvfs/manager.h"
#include "kxvfs/mem_reader.h"
#include "support.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// A driver over a table of files (path below the mount point -> content) named by its source; a source ending
// in "!error" is refused with an error text.
std::map<std::string, std::map<std::string, std::string>>& fake_sources() {
    // A function-local static, shared by the factory and every driver; SetUp overwrites it before
    // each test.
    static std::map<std::string, std::map<std::string, std::string>> sources;
    return sources;
}

// Serves one fake_sources() entry. Paths are the mount point joined with each relative path,
// indexed in the map's sorted order, and every read hands out a fresh copy of the content.
class FakeDriver final : public kxvfs::IDriver {
public:
    FakeDriver(std::uint64_t id, const char* source, const char* mount_point, const char* tag)
        : IDriver(id, source, source, mount_point, tag) {
        // Copies the table at construction, so later edits to fake_sources() don't reach a driver
        // that is already mounted.
        for (const auto& [path, content] : fake_sources()[source]) {
            paths_.push_back(std::string(mount_point) + path);
            contents_.push_back(content);
        }
    }
    void for_each_file(FileCallback callback, void* context) override {
        // Reports each file under its index, with a lower-cased key next to the path as given.
        for (std::size_t i = 0; i < paths_.size(); ++i)
            callback(context, i, utf8_tolower(paths_[i].c_str()).c_str(), paths_[i].c_str(), kxvfs::FILE_TYPE_FILE);
    }
    // Always succeeds; the index must be one that for_each_file reported.
    std::int32_t stat(std::uint64_t index, kxvfs::FileStat& out) override {
        out.size = contents_[index].size();
        out.type = kxvfs::FILE_TYPE_FILE;
        return 1;
    }
    kxvfs::IFile* open(std::uint64_t index) override { return new kxvfs::MemReader(buffer(index), paths_[index]); }
    const char* name() override { return "FakeDriver"; }
    bool has_open_files() override { return open_files; }
    kxvfs::IBufFuture* buf_future(std::uint64_t index) override { return new Future(buffer(index)); }
    kx::Reader* reader(std::uint64_t index) override { return new kx::BufferReader(buffer(index)); }

    // Tests set this flag to make has_open_files report open files.
    bool open_files = false;

private:
    struct Future final : kxvfs::IBufFuture {
        explicit Future(kx::BufferPtr content) : content(std::move(content)) {}
        // Hands back the stored content and ignores the second buffer argument.
        kx::BufferPtr& get(kx::BufferPtr& out, kx::BufferPtr) override { return out = content; }
        void release() override { delete this; }
        kx::BufferPtr content;
    };
    // Each call copies the content into a new MemBuffer.
    kx::BufferPtr buffer(std::uint64_t index) {
        kx::BufferPtr out = kx::MemBuffer::create(contents_[index].size());
        std::memcpy(out->data(), contents_[index].data(), contents_[index].size());
        return out;
    }
    std::vector<std::string> paths_;
    std::vector<std::string> contents_;
};

// A source ending in "!error" writes an error text and returns null. A source missing from the
// table returns null with no text. Only a known source sets *stop and gets a driver.
kxvfs::IDriver* fake_factory(std::uint64_t id, const char*, const char* source, const char* mount_point,
                             const char* tag, char* error_text, std::uint64_t capacity, bool* stop) {
    std::string_view text(source);
    if (text.ends_with("!error")) {
        std::snprintf(error_text, capacity, "cannot read %s", source);
        return nullptr;
    }
    if (!fake_sources().contains(source))
        return nullptr;
    *stop = true;
    return new FakeDriver(id, source, mount_point, tag);
}

class ManagerTest : public testing::Test {
protected:
    void SetUp() override {
        fake_sources() = {
            {"a", {{"a/x.txt", "from a"}, {"a/only_a.txt", "A"}}},
            {"b", {{"a/x.txt", "from b"}}},
            {"c", {{"a/X.txt", "from c"}}},
            {"tree", {{"a/X.txt", "x"}, {"a/SubDir/f.txt", "f"}, {"ab/g.txt", "g"}}},
        };
        // Only fake_factory stays registered, so every mount in these tests goes through it.
        vfs.clear_driver_factories();
        vfs.add_driver_factory(fake_factory, true);
    }

    // "<null>" marks a failed read so it can be compared with expected text.
    std::string read(const char* path) {
        kx::BufferPtr buffer = vfs.read_file(path, true);
        return buffer ? std::string(reinterpret_cast<const char*>(buffer->data()), buffer->size()) : "<null>";
    }
    // Directories get a trailing "/" to tell them from files, and the list is sorted so its order
    // is fixed.
    std::vector<std::string> sorted_list(const char* directory) {
        std::vector<std::string> out;
        for (const auto& entry : vfs.list_with_kinds(directory, {}, true))
            out.push_back(entry.text + (entry.kind == kxvfs::FILE_TYPE_DIRECTORY ? "/" : ""));
        std::sort(out.begin(), out.end());
        return out;
    }
    // The cast assumes every driver is a FakeDriver, which holds while fake_factory is the only
    // factory.
    FakeDriver* driver_at(std::size_t position) {
        std::vector<kxvfs::IDriver*> drivers;
        vfs.for_each_driver([](kxvfs::IDriver* d, void* out) { static_cast<decltype(drivers)*>(out)->push_back(d); },
                            &drivers);
        return static_cast<FakeDriver*>(drivers.at(position));
    }

    kxvfs::Manager vfs;
};

}  // namespace

TEST_F(ManagerTest, MountPointsMustBeRootedAndPassTheCheck) {
    // A mount point must start with '/', so a relative name, an empty one and a backslash form are
    // each refused and logged.
    for (const char* point : {"data", "", "\\data"}) {
        SCOPED_TRACE(point);
        LogCapture log;
        EXPECT_EQ(vfs.mount("a", point, true, "", false), kxvfs::kInvalidMountId);
        EXPECT_THAT(log.text(), HasFileLayerMessage("Invalid mount point " + std::string(point) + ".\n"));
    }
    {
        LogCapture log;
        // With the last argument true, the refusal adds no KXCORESTATIC text to the log.
        EXPECT_EQ(vfs.mount("a", "data", true, "", true), kxvfs::kInvalidMountId);
        EXPECT_THAT(log.text(), Not(HasSubstr("KXCORESTATIC")));
    }
    std::vector<std::string> asked;
    // The check callback receives the mount point as given. Refusing through it adds no
    // KXCORESTATIC text, and clearing the check with null lets the same mount through.
    vfs.set_mount_point_check(
        [](const char* point, void* context) {
            static_cast<std::vector<std::string>*>(context)->push_back(point);
            return false;
        },
        &asked);
    LogCapture log;
    EXPECT_EQ(vfs.mount("a", "/Data", true, "", false), kxvfs::kInvalidMountId);
    EXPECT_THAT(log.text(), Not(HasSubstr("KXCORESTATIC")));
    EXPECT_THAT(asked, ElementsAre("/Data"));
    vfs.set_mount_point_check(nullptr, nullptr);
    EXPECT_NE(vfs.mount("a", "/Data", true, "", false), kxvfs::kInvalidMountId);
}

TEST_F(ManagerTest, RepeatedMountCountsAndNeedsAsManyUnmounts) {
    std::uint64_t id = vfs.mount("a", "/Data", true, "t", false);
    ASSERT_NE(id, kxvfs::kInvalidMountId);
    {
        LogCapture log;
        // "a/" and "/data/" match the earlier source and mount point once the trailing slash and
        // case are set aside, so the same id comes back and the driver's mount count becomes 2.
        EXPECT_EQ(vfs.mount("a/", "/data/", true, "t", false), id);
        EXPECT_THAT(log.text(), HasFileLayerMessage("Source a is already mounted to the same mount /data/."));
    }
    EXPECT_EQ(driver_at(0)->mount_count(), 2u);
    EXPECT_THAT(vfs.sources_of("/data/"), ElementsAre("a"));
    {
        LogCapture log;
        // The first unmount only lowers the count to 1 and returns false; the files stay readable
        // until the second.
        EXPECT_FALSE(vfs.unmount(id));
        EXPECT_THAT(log.text(), HasFileLayerMessage("Driver FakeDriver:a(t) mount count: 1."));
    }
    EXPECT_EQ(read("/data/a/x.txt"), "from a");
    EXPECT_TRUE(vfs.unmount(id));
    EXPECT_EQ(read("/data/a/x.txt"), "<null>");
    LogCapture log;
    // A third unmount finds no driver for the id and logs that.
    EXPECT_FALSE(vfs.unmount(id));
    EXPECT_THAT(log.text(), HasFileLayerMessage("Can't unmount drivers. Reason: Can't found drivers with given id == " +
                                                std::to_string(id)));
}

TEST_F(ManagerTest, FailedMountsUseUpAnIdAndReportWhy) {
    std::uint64_t first = vfs.mount("a", "/m", true, "", false);
    {
        LogCapture log;
        // Both mounts of the missing source fail, but the "No suitable driver" text appears only
        // once in the log.
        EXPECT_EQ(vfs.mount("missing", "/m", true, "", false), kxvfs::kInvalidMountId);
        EXPECT_EQ(vfs.mount("missing", "/m", true, "", true), kxvfs::kInvalidMountId);
        std::string text = log.text();
        EXPECT_EQ(count_of(text, "No suitable driver found to mount missing"), 1u);
    }
    {
        LogCapture log;
        // Factory error texts are listed under a heading, and no "No suitable driver" message is
        // added.
        EXPECT_EQ(vfs.mount("x!error", "/m", true, "", true), kxvfs::kInvalidMountId);
        std::string text = log.text();
        EXPECT_THAT(text, HasFileLayerMessage("Drivers errors while mounting x!error:\n"));
        EXPECT_THAT(text, HasFileLayerMessage("\tcannot read x!error\n"));
        EXPECT_THAT(text, Not(HasSubstr("No suitable driver")));
    }
    // The three failed mounts each used up an id, so "b" gets first + 4.
    EXPECT_EQ(vfs.mount("b", "/m", true, "", false), first + 4);
}

TEST_F(ManagerTest, AppendedMountsServeFirstAndAPrependedOneWins) {
    // Appended mounts answer in mount order, a before b. Mounting c with append false puts it
    // ahead of both, and lookups ignore case.
    ASSERT_NE(vfs.mount("a", "/", true, "", false), kxvfs::kInvalidMountId);
    ASSERT_NE(vfs.mount("b", "/", true, "", false), kxvfs::kInvalidMountId);
    EXPECT_EQ(read("/a/x.txt"), "from a");
    ASSERT_NE(vfs.mount("c", "/", false, "", false), kxvfs::kInvalidMountId);
    EXPECT_EQ(read("/A/X.TXT"), "from c");
    EXPECT_EQ(vfs.provider_count("/a/x.txt"), 3u);
    std::vector<std::string> sources;
    EXPECT_TRUE(vfs.for_each_source(
        "/a/x.txt", [](const char* s, void* out) { static_cast<std::vector<std::string>*>(out)->push_back(s); },
        &sources));
    // for_each_source and read_each follow the same order: the prepended c, then a, then b.
    EXPECT_THAT(sources, ElementsAre("c", "a", "b"));
    std::vector<std::string> contents;
    vfs.read_each("/a/x.txt",
                  [&](kx::BufferPtr b) { contents.emplace_back(reinterpret_cast<const char*>(b->data()), b->size()); },
                  false);
    EXPECT_THAT(contents, ElementsAre("from c", "from a", "from b"));

    // Source matching ignores case. Unmounting by the empty tag removes both remaining mounts,
    // since each used "".
    EXPECT_TRUE(vfs.unmount_by_source("C"));
    EXPECT_EQ(read("/a/x.txt"), "from a");
    EXPECT_FALSE(vfs.unmount_by_tag("none"));
    EXPECT_TRUE(vfs.unmount_by_tag(""));
    EXPECT_EQ(vfs.provider_count("/a/x.txt"), 0u);
}

TEST_F(ManagerTest, DriverWithOpenFilesIsDetachedNotDestroyed) {
    std::uint64_t id = vfs.mount("a", "/m", true, "t", false);
    kxvfs::IFile* file = vfs.open("/m/a/x.txt", kxvfs::RO, false);
    ASSERT_NE(file, nullptr);
    // Unmounting is refused, yet the driver is dropped from lookups. The file opened earlier still
    // reads its 6 bytes "from a".
    driver_at(0)->open_files = true;
    {
        LogCapture log;
        EXPECT_FALSE(vfs.unmount(id));
        EXPECT_THAT(log.text(), HasFileLayerMessage("Can't unmount driver FakeDriver:a(t). Reason: as it has files "
                                                    "opened\n"));
    }
    EXPECT_FALSE(vfs.exists("/m/a/x.txt"));
    char out[6];
    EXPECT_EQ(file->read(out, 6), 6u);
    file->release();
}

TEST_F(ManagerTest, RemountReplacesEachDriverOnceAndKeepsOpenOnes) {
    vfs.mount("a", "/m", true, "", false);
    vfs.mount("b", "/n", true, "", false);
    std::vector<std::string> offered;
    // Each mounted driver's source is offered once, and the returned "C" is mounted at the same
    // mount point; the reads and the later log show it resolves to source c.
    vfs.remount(
        [](const char* old_source, void* context) {
            static_cast<std::vector<std::string>*>(context)->push_back(old_source);
            return std::string("C");
        },
        &offered);
    EXPECT_THAT(offered, ElementsAre("a", "b"));
    EXPECT_EQ(read("/m/a/x.txt"), "from c");
    EXPECT_EQ(read("/n/a/x.txt"), "from c");
    EXPECT_EQ(read("/m/a/only_a.txt"), "<null>");

    // The driver that reports open files stays as it is, and only the other one is replaced with
    // "a". The flag is cleared again at the end.
    driver_at(0)->open_files = true;
    LogCapture log;
    vfs.remount([](const char*, void*) { return std::string("a"); }, nullptr);
    EXPECT_THAT(log.text(), HasFileLayerMessage("Can't unmount driver FakeDriver:c(). Reason: as it has files "
                                                "opened.\n"));
    EXPECT_EQ(read("/m/a/x.txt"), "from c");
    EXPECT_EQ(read("/n/a/x.txt"), "from a");
    driver_at(0)->open_files = false;
}

TEST_F(ManagerTest, DirectoriesAreIndexedAndOutliveTheirDrivers) {
    std::uint64_t id = vfs.mount("tree", "/", true, "", false);
    // Directories are derived from the file paths. list filters on the entry name and returns full
    // paths in the case the caller asked for.
    EXPECT_THAT(sorted_list("/a"), ElementsAre("SubDir/", "x.txt"));
    EXPECT_THAT(sorted_list("/"), ElementsAre("a/", "ab/"));
    EXPECT_THAT(vfs.list("/A", [](const char* name) { return name[0] == 'x'; }, false), ElementsAre("/A/x.txt"));
    kxvfs::FileStat stat;
    EXPECT_TRUE(vfs.stat("/a/subdir", stat));
    EXPECT_EQ(stat.type, kxvfs::FILE_TYPE_DIRECTORY);
    EXPECT_TRUE(vfs.stat("/a/x.txt", stat));
    EXPECT_EQ(stat.type, kxvfs::FILE_TYPE_FILE);
    EXPECT_EQ(stat.size, 1u);
    // A failed stat still resets the type to 0.
    EXPECT_FALSE(vfs.stat("/a/none", stat));
    EXPECT_EQ(stat.type, 0u);

    // After the unmount the files are gone, but the directories they created remain, so "/a" lists
    // only "SubDir/"; list_dir on "" throws std::out_of_range.
    ASSERT_TRUE(vfs.unmount(id));
    EXPECT_FALSE(vfs.exists("/a/x.txt"));
    EXPECT_TRUE(vfs.exists("/a/SubDir"));
    EXPECT_THAT(sorted_list("/a"), ElementsAre("SubDir/"));
    EXPECT_THROW(vfs.list_dir("", [](void*, const char*, const char*, std::uint32_t) {}, nullptr),
                 std::out_of_range);
}

TEST_F(ManagerTest, FileTableGrowsBeyondItsReservation) {
    auto& files = fake_sources()["many"];
    // 4097 files push the file table past its reservation; the first and the last file must still
    // be found, each with one provider.
    for (int i = 0; i < 4097; ++i)
        files["f" + std::to_string(i)] = "";
    ASSERT_NE(vfs.mount("many", "/", true, "", false), kxvfs::kInvalidMountId);
    EXPECT_EQ(vfs.file_table_size(), 11468u);
    EXPECT_TRUE(vfs.exists("/f4096"));
    EXPECT_EQ(vfs.provider_count("/f0"), 1u);
}

TEST_F(ManagerTest, ReadOnlyOperationsRefuseWithTheirMessages) {
    vfs.mount("a", "/m", true, "", false);
    // The log must hold six KXCORESTATIC occurrences for these six failed calls.
    LogCapture log;
    EXPECT_EQ(vfs.open("/m/a/x.txt", kxvfs::REWRITE, false), nullptr);
    EXPECT_EQ(vfs.open("/m/A/none.txt", kxvfs::RO, false), nullptr);
    EXPECT_FALSE(vfs.write_file("/m/a/x.txt", "x", 1, false));
    // read_into with a null buffer fails with "Input buffer is empty"; the same call into a 1-byte
    // buffer succeeds further down.
    EXPECT_FALSE(vfs.read_into("/m/a/x.txt", nullptr, true));
    EXPECT_FALSE(vfs.open_reader("/m/none", false));
    EXPECT_FALSE(vfs.read_file("/M/None", false));
    std::string text = log.text();
    EXPECT_THAT(text, HasFileLayerMessage("Can't open file not for writing: /m/a/x.txt. VFS supports only open for "
                                          "reading.\n"));
    EXPECT_THAT(text, HasFileLayerMessage("Can't open file: /m/a/none.txt.\n"));
    EXPECT_THAT(text, HasFileLayerMessage("Trying to open /m/a/x.txt on ro vfs.\n"));
    EXPECT_THAT(text, HasFileLayerMessage("Input buffer is empty. File: /m/a/x.txt\n"));
    EXPECT_THAT(text, HasFileLayerMessage("Can't open file: /m/none.\n"));
    EXPECT_THAT(text, HasFileLayerMessage("Can't open file: /M/None\n"));
    EXPECT_EQ(count_of(text, "KXCORESTATIC"), 6u);

    // Lookups ignore case, so the upper-case path opens a/x.txt.
    kxvfs::ReaderPtr reader = vfs.open_reader("/M/A/X.TXT", false);
    ASSERT_TRUE(reader);
    char out[16];
    EXPECT_EQ(std::string(out, reader->read(out, sizeof out)), "from a");
    EXPECT_TRUE(vfs.read_into("/m/a/x.txt", kx::MemBuffer::create(1), false));
}

TEST(ManagerStartup, FolderFactoryIsRegisteredOnce) {
    // The global manager from get_vfs starts with the folder, zip and kxcz factories in that
    // order. Registering the folder factory again leaves the list unchanged, and nothing is
    // mounted at "/".
    auto* vfs = dynamic_cast<kxvfs::Manager*>(kxvfs::get_vfs());
    ASSERT_NE(vfs, nullptr);
    EXPECT_THAT(vfs->driver_factories(), ElementsAre(kxvfs::create_fs_driver, kxvfs::create_zip_driver, kxvfs::create_kxcz_driver));
    vfs->add_driver_factory(kxvfs::create_fs_driver, false);
    EXPECT_THAT(vfs->driver_factories(), ElementsAre(kxvfs::create_fs_driver, kxvfs::create_zip_driver, kxvfs::create_kxcz_driver));
    EXPECT_TRUE(vfs->sources_of("/").empty());
}
