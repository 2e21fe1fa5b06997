/*
 * Tests the zip driver through its factory, its direct member access and a mounting Manager, using
 * archives built in a TempDrive by the real `zip` and Python tools, some of them then patched byte
 * by byte. `make` runs the factory into a `Made`, which keeps the driver, the stop flag and the
 * error text, and destroys the driver when the test scope ends. `listing` flattens `for_each_file`
 * into "index key path kind" strings, so whole listings compare as vectors. The tests cover how
 * the source is resolved and refused, listing and stat, members served as buffer futures, readers
 * and files, the root metadata member, mounting next to folders, and how broken or mis-sized
 * members fail.
 */
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "kxvfs/Drivers/fs_driver.h"
#include "kxvfs/Drivers/zip_driver.h"
#include "kxvfs/file.h"
#include "kxvfs/manager.h"
#include "kxvfs/read_error.h"
#include "kxvfs/vfs.h"
#include "support.h"
#include "zip_fixtures.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using win32stub::testing::TempDrive;

namespace {

// Outcome of one factory call: the driver or nullptr, the stop flag the factory sets, and the text
// it left in its error buffer.
struct Made {
    kxvfs::IDriver* driver = nullptr;
    bool stop = false;
    std::string error;

    // Destroying here frees the driver even when an ASSERT returns from the test early.
    ~Made() {
        if (driver)
            driver->destroy();
    }
    // Only valid when `driver` is non-null and came from `create_zip_driver`.
    kxvfs::ZDriver& zip() { return *static_cast<kxvfs::ZDriver*>(driver); }
};

void make(Made& out, const std::string& source, const char* mount_point = "/m/") {
    // Prefilled so a test can tell when the factory wrote no message; the missing-source case
    // expects "untouched" to survive.
    char text[512] = "untouched";
    // The id 7 and tag "tag" are what the factory test reads back through `id()` and `tag()`; the
    // mount point defaults to "/m/".
    out.driver = kxvfs::create_zip_driver(7, source.c_str(), source.c_str(), mount_point, "tag", text, sizeof text,
                                          &out.stop);
    out.error = text;
}

std::vector<std::string> listing(kxvfs::IDriver& driver) {
    std::vector<std::string> out;
    // The callback is a plain function pointer, so the output vector travels through the context
    // argument. Keys come out lower-cased while paths keep their case, e.g. "2 /data/sub/big.txt
    // /Data/Sub/big.txt 1"; in the expected listings files have kind 1 and the folder kind 2.
    driver.for_each_file(
        [](void* context, std::uint64_t index, const char* key, const char* path, std::uint32_t kind) {
            static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(index) + " " + key + " " +
                                                                        path + " " + std::to_string(kind));
        },
        &out);
    return out;
}

// Text that deflates well but not to nothing, so streams take several steps.
std::string words(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += std::to_string(i * 7919ull % 10007) + (i % 16 ? " " : "\n");
    return out;
}

// One stored, one deflated (large enough for several peeks of the range reader), one empty, one folder.
void write_archive(const TempDrive& drive, const std::string& name) {
    // The tests index the members by this order: 0 stored.txt, 1 Sub, 2 Sub/big.txt, 3
    // Sub/empty.txt.
    drive.write("src/stored.txt", "stored bytes");
    drive.write("src/Sub/big.txt", words(400000));
    drive.write("src/Sub/empty.txt", "");
    // `-0` stores stored.txt uncompressed; the second call appends the folder entry and deflates
    // the files inside it.
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "-0 ../" + name + " stored.txt"));
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "../" + name + " Sub Sub/big.txt Sub/empty.txt"));
}

}  // namespace

TEST(ZipDriverFactory, UsesTheSourceOrTheSourceWithZipAppended) {
    TempDrive drive;
    write_archive(drive, "a.zip");
    drive.write("not-a-zip", "plain text");
    // The copy under "not-a-zip.zip" is a valid archive, so refusing "not-a-zip" shows that the
    // appended name is not tried when the plain name exists.
    std::filesystem::copy_file(drive.posix("a.zip"), drive.posix("not-a-zip.zip"));
    std::filesystem::copy_file(drive.posix("a.zip"), drive.posix("b.zip"));

    Made direct;
    // A successful open sets the stop flag.
    make(direct, drive.path("a.zip"));
    ASSERT_NE(direct.driver, nullptr);
    EXPECT_TRUE(direct.stop);
    EXPECT_STREQ(direct.driver->name(), "ZipDriver");
    EXPECT_EQ(direct.driver->source(), drive.path("a.zip"));
    EXPECT_STREQ(direct.driver->tag(), "tag");
    EXPECT_EQ(direct.driver->id(), 7u);
    std::string info;
    EXPECT_EQ(direct.driver->info(info), "ZDriver::no info");

    Made appended;
    // "b" does not exist, so "b.zip" is opened; `source()` reports the resolved name while
    // `requested_source()` keeps the name as asked.
    make(appended, drive.path("b"));
    ASSERT_NE(appended.driver, nullptr);
    EXPECT_TRUE(appended.stop);
    EXPECT_EQ(appended.driver->source(), drive.path("b.zip"));
    EXPECT_STREQ(appended.driver->requested_source(), drive.path("b").c_str());
    EXPECT_EQ(listing(appended.zip()), listing(direct.zip()));

    // An existing file that is no archive is refused; the name with ".zip" is not tried.
    Made refused;
    make(refused, drive.path("not-a-zip"));
    EXPECT_EQ(refused.driver, nullptr);
    EXPECT_FALSE(refused.stop);
    EXPECT_EQ(refused.error, "ZipDriver: Failed to open zip archive " + drive.path("not-a-zip") +
                                 ". Reason: Invalid zip signature.");

    // The "PK" start gets past the signature check, so the failure moves on to the
    // end-of-central-directory record.
    drive.write("broken.zip", "PK and nothing else of an archive");
    Made broken;
    make(broken, drive.path("broken"));
    EXPECT_EQ(broken.driver, nullptr);
    EXPECT_EQ(broken.error, "ZipDriver: Failed to open zip archive " + drive.path("broken.zip") +
                                ". Reason: Invalid EndOfCentralDirectoryRecord.");

    // When neither the name nor the name with ".zip" exists, there is no driver, no stop and no
    // message.
    Made missing;
    make(missing, drive.path("missing"));
    EXPECT_EQ(missing.driver, nullptr);
    EXPECT_FALSE(missing.stop);
    EXPECT_EQ(missing.error, "untouched");
}

TEST(ZipDriverFactory, ABadLocalHeaderRefusesWithAnEmptyReason) {
    TempDrive drive;
    write_archive(drive, "a.zip");
    // Zeroes the 4-byte signature of the third local header. Local headers follow archive order
    // (stored.txt, Sub, Sub/big.txt), so the third belongs to Sub/big.txt, as the log line
    // confirms.
    zipfix::patch(drive.posix("a.zip"), zipfix::kLocal, 2, 0, 0, 4);
    LogCapture log;
    Made made;
    make(made, drive.path("a.zip"));
    EXPECT_EQ(made.driver, nullptr);
    // The reason stays empty here; the detail only reaches the log.
    EXPECT_EQ(made.error, "ZipDriver: Failed to open zip archive " + drive.path("a.zip") + ". Reason: ");
    EXPECT_THAT(log.text(), HasFileLayerMessage("Invalid local file header: Sub/big.txt\n"));
}

TEST(ZipDriver, ListsStatsAndServesMembersThreeWays) {
    TempDrive drive;
    write_archive(drive, "a.zip");
    Made made;
    // A mixed-case mount point shows keys lower-cased in full while paths keep "/Data/".
    make(made, drive.path("a.zip"), "/Data/");
    ASSERT_NE(made.driver, nullptr);
    kxvfs::ZDriver& driver = made.zip();
    EXPECT_THAT(listing(driver), ElementsAre("0 /data/stored.txt /Data/stored.txt 1", "1 /data/sub /Data/Sub 2",
                                             "2 /data/sub/big.txt /Data/Sub/big.txt 1",
                                             "3 /data/sub/empty.txt /Data/Sub/empty.txt 1"));
    std::string big = words(400000);
    // Method 8 is deflate, so member 2 exercises the inflating path and not the stored one.
    ASSERT_EQ(driver.entries()[2].method, 8);

    kxvfs::FileStat stat;
    EXPECT_EQ(driver.stat(2, stat), 1);
    EXPECT_EQ(stat.size, big.size());
    EXPECT_EQ(stat.type, kxvfs::FILE_TYPE_FILE);
    EXPECT_EQ(stat.mtime, static_cast<std::int64_t>(driver.entries()[2].time));
    EXPECT_EQ(driver.stat(1, stat), 1);
    EXPECT_EQ(stat.type, kxvfs::FILE_TYPE_DIRECTORY);
    EXPECT_EQ(stat.size, 0u);
    EXPECT_EQ(stat.mtime, static_cast<std::int64_t>(driver.entries()[1].time));

    // The folder entry yields no file, future or reader, and leaves nothing open.
    EXPECT_EQ(driver.open(1), nullptr);
    EXPECT_EQ(driver.buf_future(1), nullptr);
    EXPECT_EQ(driver.reader(1), nullptr);
    EXPECT_FALSE(driver.has_open_files());
    // The unary `+` turns each captureless lambda into a function pointer, so the braced list has
    // a single element type. Index 4 is one past the last entry, and every call must throw
    // out_of_range from a bounds-checked lookup.
    for (auto call : {+[](kxvfs::ZDriver& d) { kxvfs::FileStat s; d.stat(4, s); },
                      +[](kxvfs::ZDriver& d) { d.open(4); }, +[](kxvfs::ZDriver& d) { d.buf_future(4); },
                      +[](kxvfs::ZDriver& d) { d.reader(4); }}) {
        try {
            call(driver);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "invalid vector subscript");
        }
    }

    const std::pair<std::uint64_t, std::string> members[] = {{0, "stored bytes"}, {2, big}, {3, ""}};
    for (const auto& [index, expected] : members) {
        SCOPED_TRACE(index);
        kxvfs::IBufFuture* future = driver.buf_future(index);
        ASSERT_NE(future, nullptr);
        EXPECT_TRUE(driver.has_open_files());
        kx::BufferPtr out;
        // The supplied buffer holds 3 bytes, fewer than the content of at least two of these
        // members, yet the full content is expected back.
        EXPECT_EQ(content_of(future->get(out, kx::MemBuffer::create(3))), expected);
        future->release();
        EXPECT_FALSE(driver.has_open_files());

        // The piece sizes range from 1 byte up to 8 MiB, more than the whole member. One-byte
        // reads are skipped for the big member to keep the test quick.
        for (std::uint64_t piece : {1ull, 100ull, 4096ull, 300000ull, 8ull << 20}) {
            if (piece == 1 && expected.size() > 100000)
                continue;
            kx::Reader* reader = driver.reader(index);
            ASSERT_NE(reader, nullptr);
            EXPECT_TRUE(driver.has_open_files());
            // A reader is named after the entry's path.
            EXPECT_STREQ(reader->name(), driver.entries()[index].path.c_str());
            EXPECT_EQ(reader->remaining(), expected.size());
            EXPECT_EQ(read_pieces(*reader, piece), expected) << piece;
            EXPECT_EQ(reader->remaining(), 0u);
            reader->release();
        }
        EXPECT_FALSE(driver.has_open_files());
    }
}

// Files keep a position within the member's content: reads move it, and a skip or seek past the
// content fails.
TEST(ZipDriver, MemberFilesReadSeekAndSkipWithinTheirContent) {
    TempDrive drive;
    write_archive(drive, "a.zip");
    Made made;
    make(made, drive.path("a.zip"));
    ASSERT_NE(made.driver, nullptr);
    kxvfs::ZDriver& driver = made.zip();
    std::string big = words(400000);

    kxvfs::IFile* file = driver.open(2);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(driver.has_open_files());
    // `name()` is the member path under the default "/m/" mount, and `path()` is the archive on
    // disk.
    EXPECT_STREQ(file->name(), "/m/Sub/big.txt");
    EXPECT_EQ(file->path(), drive.path("a.zip"));
    EXPECT_EQ(file->size(), big.size());
    char part[10];
    EXPECT_EQ(file->read(part, sizeof part), sizeof part);
    EXPECT_EQ(std::string(part, sizeof part), big.substr(0, 10));
    EXPECT_EQ(file->tell(), 10u);
    EXPECT_TRUE(file->skip(5));
    EXPECT_EQ(file->read(part, 3), 3u);
    EXPECT_EQ(std::string(part, 3), big.substr(15, 3));
    // A skip past the end fails and leaves the position at 18, where the earlier read stopped.
    EXPECT_FALSE(file->skip(big.size()));
    EXPECT_EQ(file->tell(), 18u);
    EXPECT_FALSE(file->seek(big.size() + 1));
    // Seeking 4 bytes before the end leaves exactly 4 bytes to read, then 0.
    EXPECT_TRUE(file->seek(big.size() - 4));
    EXPECT_EQ(file->read(part, sizeof part), 4u);
    EXPECT_EQ(file->read(part, sizeof part), 0u);
    EXPECT_EQ(file->write("x", 1), 0u);
    kx::BufferPtr all = file->read_all();
    EXPECT_EQ(content_of(all), big);
    // A second `read_all` returns the very same buffer object, not a new copy.
    EXPECT_EQ(file->read_all().get(), all.get());
    const char* text = nullptr;
    // This archive has no .metadata.json, so no metadata is found.
    EXPECT_FALSE(file->find_string_meta("kind", &text));
    file->release();
    EXPECT_FALSE(driver.has_open_files());

    kxvfs::IFile* empty = driver.open(3);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->read(part, sizeof part), 0u);
    EXPECT_EQ(content_of(empty->read_all()), "");
    empty->release();
}

TEST(ZipDriver, MembersThatCannotBeInflatedFailOnEveryAttempt) {
    TempDrive drive;
    drive.write("src/text.txt", words(3000));
    // `-Z bzip2` uses a method the driver cannot decompress.
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "-Z bzip2 ../bz.zip text.txt"));
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "../broken.zip text.txt"));
    std::string bytes = zipfix::read_bytes(drive.posix("broken.zip"));
    // A local header is 30 fixed bytes followed by the 8-byte name "text.txt" and the extra field,
    // whose 2-byte length sits at offset 28, so this lands on the first byte of the deflate data.
    bytes[30 + 8 + zipfix::get_le(bytes, 28, 2)] = '\xFF';  // a block of the reserved type
    zipfix::write_bytes(drive.posix("broken.zip"), bytes);

    Made bz;
    make(bz, drive.path("bz.zip"));
    ASSERT_NE(bz.driver, nullptr);
    // No reader is offered for the bzip2 member, yet `open` still returns a file whose reads then
    // fail.
    EXPECT_EQ(bz.driver->reader(0), nullptr);
    kxvfs::IFile* file = bz.driver->open(0);
    ASSERT_NE(file, nullptr);
    {
        LogCapture log;
        char out[8];
        EXPECT_EQ(file->read(out, sizeof out), 0u);
        EXPECT_EQ(file->read(out, sizeof out), 0u);
        EXPECT_EQ(file->read_all(), nullptr);
        // Two reads plus `read_all` make three attempts, and each one logs again; a failure is not
        // remembered.
        EXPECT_EQ(count_of(log.text(), "Decompress error: -2, file: text.txt\n"), 3u);
    }
    file->release();

    Made broken;
    make(broken, drive.path("broken.zip"));
    ASSERT_NE(broken.driver, nullptr);
    kx::Reader* reader = broken.driver->reader(0);
    ASSERT_NE(reader, nullptr);
    char out[64];
    // The reader reports a corrupt deflate stream by throwing `kx::ZlibError`, carrying zlib's
    // code and message.
    try {
        reader->read(out, sizeof out);
        ADD_FAILURE() << "no exception";
    } catch (const kx::ZlibError& error) {
        EXPECT_EQ(error.code(), Z_DATA_ERROR);
        EXPECT_STREQ(error.what(), "invalid block type");
    }
    reader->release();
    // Releasing after the exception still closes the member.
    EXPECT_FALSE(broken.driver->has_open_files());
}

TEST(ZipDriver, MetadataMemberAtTheRootDescribesTheOthers) {
    TempDrive drive;
    ASSERT_TRUE(zipfix::python_zip(drive, "meta.zip", R"(
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("textures/stone.dds", "stone")
    z.writestr(".metadata.json", '{"textures/stone.dds": {"lod": {"type": "int", "value": 3},'
                                 ' "kind": {"type": "string", "value": "diffuse"}}}')
    z.writestr("inner/.metadata.json", "not read as metadata")
    z.writestr("plain.txt", "plain")
)"));
    Made made;
    make(made, drive.path("meta.zip"));
    ASSERT_NE(made.driver, nullptr);
    kxvfs::ZDriver& driver = made.zip();
    EXPECT_FALSE(driver.has_open_files());
    // The root .metadata.json is consumed, not listed, and indexes stay contiguous. The inner file
    // of the same name is an ordinary member.
    EXPECT_THAT(listing(driver), ElementsAre("0 /m/textures/stone.dds /m/textures/stone.dds 1",
                                             "1 /m/inner/.metadata.json /m/inner/.metadata.json 1",
                                             "2 /m/plain.txt /m/plain.txt 1"));
    kxvfs::IFile* stone = driver.open(0);
    ASSERT_NE(stone, nullptr);
    std::int64_t lod = 0;
    const char* kind = nullptr;
    double ratio = 0;
    EXPECT_TRUE(stone->find_int_meta("lod", &lod));
    EXPECT_EQ(lod, 3);
    EXPECT_TRUE(stone->find_string_meta("kind", &kind));
    EXPECT_STREQ(kind, "diffuse");
    // "lod" is stored as an int, and the float lookup does not convert it.
    EXPECT_FALSE(stone->find_float_meta("lod", &ratio));
    stone->release();
    kxvfs::IFile* inner = driver.open(1);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(content_of(inner->read_all()), "not read as metadata");
    EXPECT_FALSE(inner->find_int_meta("lod", &lod));
    inner->release();
}

TEST(ZipDriver, MountedArchivesListStatAndReadNextToFolders) {
    TempDrive drive;
    write_archive(drive, "a.zip");
    drive.write("folder/Sub/extra.txt", "from the folder");
    drive.write("folder/stored.txt", "folder copy");
    kxvfs::Manager vfs;
    // The folder and the archive share "/data/"; "a" resolves to "a.zip".
    ASSERT_NE(vfs.mount(drive.path("folder").c_str(), "/data/", true, "t", false), kxvfs::kInvalidMountId);
    ASSERT_NE(vfs.mount(drive.path("a").c_str(), "/data/", false, "t", false), kxvfs::kInvalidMountId);

    auto read = [&vfs](const char* path) { return content_of(vfs.read_file(path, true)); };
    EXPECT_EQ(read("/data/stored.txt"), "stored bytes");
    // Lookups ignore case in every path component.
    EXPECT_EQ(read("/DATA/sub/BIG.txt"), words(400000));
    EXPECT_EQ(read("/data/Sub/extra.txt"), "from the folder");
    EXPECT_EQ(read("/data/Sub/empty.txt"), "");
    // Both mounts provide stored.txt, and the read above gets the archive's copy.
    EXPECT_EQ(vfs.provider_count("/data/stored.txt"), 2u);

    std::vector<std::string> names;
    // The directory listing merges both providers' members of Sub into one list without
    // duplicates.
    for (const auto& entry : vfs.list_with_kinds("/data/Sub", {}, true))
        names.push_back(entry.text + (entry.kind == kxvfs::FILE_TYPE_DIRECTORY ? "/" : ""));
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("big.txt", "empty.txt", "extra.txt"));

    kxvfs::FileStat stat;
    ASSERT_TRUE(vfs.stat("/data/sub/big.txt", stat));
    EXPECT_EQ(stat.size, words(400000).size());
    EXPECT_EQ(stat.type, kxvfs::FILE_TYPE_FILE);

    kxvfs::ReaderPtr reader = vfs.open_reader("/data/sub/big.txt", false);
    ASSERT_TRUE(reader);
    EXPECT_EQ(read_pieces(*reader.get(), 65536), words(400000));
    kxvfs::IFile* file = vfs.open("/data/stored.txt", kxvfs::RO, false);
    ASSERT_NE(file, nullptr);
    // Here the source carries the mount's tag "t" as a prefix, together with the resolved ".zip"
    // name.
    EXPECT_STREQ(file->path(), "t:/a.zip");  // the source as the manager hands it over
    file->release();
}

TEST(ZipDriver, StreamsEndAtTheRecordedSizeOrWithAReadError) {
    TempDrive drive;
    const std::string text = words(3000);
    drive.write("src/text.txt", text);
    drive.write("src/stored.txt", "stored bytes");
    // `-X` leaves out extra attributes, so the headers hold only the fields the patches expect.
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "-X ../ok.zip text.txt"));
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "-X -0 ../ok.zip stored.txt"));
    const std::string ok = zipfix::read_bytes(drive.posix("ok.zip"));
    // Offset 20 of a central header is the compressed size and offset 24 the uncompressed size,
    // both 4 bytes; this reads the compressed size of entry 0.
    const std::uint64_t compressed = zipfix::get_le(ok, zipfix::find_signature(ok, zipfix::kCentral).at(0) + 20, 4);
    // Returns a copy of the good archive with one 4-byte field of the n-th central header
    // rewritten.
    auto central = [&ok](std::size_t n, std::size_t field, std::uint64_t value) {
        std::string bytes = ok;
        zipfix::put_le(bytes, zipfix::find_signature(bytes, zipfix::kCentral).at(n) + field, value, 4);
        return bytes;
    };
    const std::string not_enough = "Not enough input data";
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t entry;
        std::string content;  // everything the stream must deliver before it ends
        std::string error;    // empty: a clean end
        bool skip_fails;      // skipping reads no stored bytes, so only decompressed content can fail it
    } cases[] = {
        {"deflated.zip", ok, 0, text, "", false},
        {"stored.zip", ok, 1, "stored bytes", "", false},
        {"inflates-past.zip", central(0, 24, text.size() - 11), 0, text.substr(0, text.size() - 11),
         "Member data runs past its recorded size", true},
        {"inflates-short.zip", central(0, 24, text.size() + 11), 0, text, not_enough, true},
        {"compressed-cut.zip", central(0, 20, compressed / 2), 0, text, not_enough, true},
        {"stored-past-the-end.zip", central(1, 24, ok.size()), 1, "", not_enough, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.write(c.name, c.bytes);
        Made made;
        make(made, drive.path(c.name));
        ASSERT_NE(made.driver, nullptr) << made.error;
        // The size as recorded, after any patch, bounds what the stream may deliver.
        const std::uint64_t size = made.zip().entries()[c.entry].size;
        // One piece size is smaller than the content and one larger than all of it, so both
        // partial and single reads end the same way.
        for (std::uint64_t piece : {1000ull, 1ull << 20}) {
            kx::Reader* reader = made.driver->reader(c.entry);
            ASSERT_NE(reader, nullptr);
            Drained got = drain(*reader, piece);
            EXPECT_EQ(got.error, c.error) << piece;
            EXPECT_LE(got.bytes.size(), size);
            if (c.error.empty()) {
                EXPECT_EQ(got.bytes, c.content);
                EXPECT_EQ(reader->remaining(), 0u);
            } else {
                // On error the bytes delivered must still be a correct prefix.
                EXPECT_EQ(got.bytes, c.content.substr(0, got.bytes.size())) << "a prefix of the true content";
                EXPECT_THROW(reader->read(&piece, 1), kx::ReadError) << "the error does not turn into an end";
            }
            reader->release();
        }
        kx::Reader* skipping = made.driver->reader(c.entry);
        if (c.skip_fails) {
            EXPECT_THROW(skipping->skip(size + 100), kx::ReadError);
        } else {
            // For a stored member the skip succeeds with the recorded size even when those bytes
            // are past the end of the archive.
            EXPECT_EQ(skipping->skip(size + 100), size);
            EXPECT_EQ(skipping->peek().size, 0u);
        }
        skipping->release();
        EXPECT_FALSE(made.driver->has_open_files());
    }
}

// A failed `read_into` leaves the buffer empty rather than holding stale bytes.
TEST(ZipDriver, ReadIntoLeavesNoOldContentWhenItFails) {
    TempDrive drive;
    drive.write("src/text.txt", words(3000));
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "../broken.zip text.txt"));
    std::string bytes = zipfix::read_bytes(drive.posix("broken.zip"));
    // Same patch as above: the first deflate byte becomes a block of the reserved type.
    bytes[30 + 8 + zipfix::get_le(bytes, 28, 2)] = '\xFF';  // a block of the reserved type
    zipfix::write_bytes(drive.posix("broken.zip"), bytes);
    kxvfs::Manager vfs;
    ASSERT_NE(vfs.mount(drive.path("broken").c_str(), "/z/", true, "", false), kxvfs::kInvalidMountId);

    // The member fails after the buffer was sized for it; the others before anything is read.
    for (const std::string& path : {std::string("/z/text.txt"), std::string("/z/none.txt"), drive.path("none.txt")}) {
        SCOPED_TRACE(path);
        kx::BufferPtr buffer = kx::MemBuffer::create(5);
        std::memcpy(buffer->data(), "stale", 5);
        EXPECT_FALSE(vfs.read_into(path.c_str(), buffer, true));
        // The size drops from 5 to 0 in each case.
        EXPECT_EQ(buffer->size(), 0u);
    }
    kx::BufferPtr buffer = kx::MemBuffer::create(5);
    // A plain host path is read through the same call, and the buffer grows from 5 bytes to the
    // whole file.
    EXPECT_TRUE(vfs.read_into(drive.path("src/text.txt").c_str(), buffer, true));
    EXPECT_EQ(content_of(buffer), words(3000));
}
