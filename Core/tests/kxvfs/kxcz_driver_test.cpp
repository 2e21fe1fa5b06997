/*
 * Tests the KXCZ archive driver, first on its own and then mounted in the virtual file system.
 * Each test builds an archive with Builder, writes it to a TempDrive and opens it either through
 * create_kxcz_driver (wrapped by make_driver) or through GlobalMounts. The tests cover opening and
 * error text, listing and stat, file reads and seeks, readers that hold small members in memory
 * and stream large ones, damaged members and streams, members whose paths leave the mount point,
 * and MD5 over members. Drivers and files are held in unique_ptrs whose deleters call destroy()
 * and release(), so each handle is given back when the test scope ends.
 */
#include <algorithm>
#include <cstdio>
#include <memory>

#include "kxvfs/Drivers/kxcz_driver.h"
#include "kxvfs/file_md5.h"
#include "kxvfs/manager.h"
#include "kxvfs/read_error.h"
#include "kxvfs/vfs.h"
#include "kxcz_builder.h"
#include "support.h"

using kxcz_test::Builder;
using kxcz_test::Member;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using win32stub::testing::TempDrive;

namespace {

// 1048576 bytes. The tests expect members larger than this to be streamed by readers rather than
// extracted.
constexpr std::uint64_t MiB = 0x100000;

struct DriverDeleter {
    void operator()(kxvfs::IDriver* driver) const { driver->destroy(); }
};
using DriverPtr = std::unique_ptr<kxvfs::IDriver, DriverDeleter>;

struct FileRelease {
    void operator()(kxvfs::IFile* file) const { file->release(); }
};
using FilePtr = std::unique_ptr<kxvfs::IFile, FileRelease>;

// Uses driver id 7 and passes the path in both source positions. On failure the result is null;
// the error text is copied out even when it is empty.
DriverPtr make_driver(const std::string& source, const char* mount = "/pak/", std::string* error = nullptr) {
    char text[512] = {};
    bool stop = false;
    DriverPtr driver(
        kxvfs::create_kxcz_driver(7, source.c_str(), source.c_str(), mount, "tag", text, sizeof text, &stop));
    if (error)
        *error = text;
    return driver;
}

// A frame of `content` whose header does not carry the content size.
std::string frame_without_size(const std::string& content) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    // Clearing this flag before compressing leaves the content size out of the frame header.
    // Because the output buffer has the compress bound, the single ZSTD_e_end call writes the
    // whole frame, and output.pos is its length.
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    std::string out(ZSTD_compressBound(content.size()), '\0');
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    ZSTD_inBuffer input{content.data(), content.size(), 0};
    ZSTD_compressStream2(context, &output, &input, ZSTD_e_end);
    ZSTD_freeCCtx(context);
    out.resize(output.pos);
    return out;
}

// A frame whose compressed blocks are damaged while its header stays readable.
std::string corrupt_frame(const std::string& content) {
    // XORs every seventh byte from the middle up to four bytes before the end, leaving the first
    // half with the header untouched. For a 100-byte frame the changed bytes are at 50, 57, 64,
    // 71, 78, 85 and 92.
    std::string frame = kxcz_test::zstd_frame(content, 1);
    for (std::size_t i = frame.size() / 2; i < frame.size() - 4; i += 7)
        frame[i] = static_cast<char>(frame[i] ^ 0x5A);
    return frame;
}

// The record says the member is compressed and gives its size as the content's size, but the
// stored bytes are the given frame.
Member damaged(std::string name, std::string content, std::string frame) {
    Member m;
    m.name = std::move(name);
    m.content = std::move(content);
    m.zstd = true;
    m.stored_override = std::move(frame);
    m.override_stored = true;
    return m;
}

// The usual test archive: stored and compressed members of both sizes, metadata and directories.
struct Archive {
    // The sizes straddle the 1 MiB line: small is 17 bytes and packed 10000, while both big
    // members are 2 MiB, so the tests can compare in-memory and streamed readers.
    TempDrive drive;
    std::string small = "small stored text";
    std::string packed = pattern_bytes(5000) + std::string(5000, 'p');
    std::string big_stored = pattern_bytes(2 * MiB);
    std::string big_packed = pattern_bytes(MiB) + std::string(MiB, 'z');
    std::string path;

    Archive() {
        Member meta;
        meta.name = "Docs/Readme.TXT";
        meta.content = small;
        meta.mtime = 1600000000;
        meta.strings = {{"lang", "en"}};
        meta.floats = {{"scale", 0.5}};
        meta.ints = {{"lod", 3}};
        Builder builder;
        // Members get indices 0 to 3 in this order, and the directories follow as 4 to 6, which
        // the listing test depends on.
        builder.add(meta)
            .file("Docs/packed.bin", packed, true, 17)
            .file("big/stored.bin", big_stored)
            .file("big/packed.bin", big_packed, true)
            .directory("Docs", 100)
            .directory("big", 200)
            .directory("Empty Dir", 300);
        path = drive.write("assets.kxcz", builder.build());
    }
};

}  // namespace

TEST(KXCZDriver, SourceGetsTheExtensionUnlessItEndsWithIt) {
    TempDrive drive;
    std::string bytes = Builder().file("a", "1").build();
    drive.write("plain.kxcz", bytes);
    drive.write("upper.KXCZ.kxcz", bytes);
    drive.write("exact.kxcz", bytes);
    // A missing file gives no driver and no error text. The ".kxcz" ending is matched
    // case-sensitively, which is why "upper.KXCZ" still has the extension appended.
    struct Case {
        std::string source;
        std::string opened;  // empty: no driver
    } cases[] = {
        {drive.path("plain"), drive.path("plain.kxcz")},
        {drive.path("exact.kxcz"), drive.path("exact.kxcz")},
        {drive.path("upper.KXCZ"), drive.path("upper.KXCZ.kxcz")},
        {drive.path("missing"), ""},
    };
    for (const Case& c : cases) {
        std::string error;
        DriverPtr driver = make_driver(c.source, "/pak/", &error);
        EXPECT_EQ(error, "") << c.source;
        if (c.opened.empty()) {
            EXPECT_EQ(driver, nullptr) << c.source;
            continue;
        }
        ASSERT_NE(driver, nullptr) << c.source;
        EXPECT_EQ(std::string(driver->source()), c.opened);
        EXPECT_EQ(std::string(driver->requested_source()), c.source);
        EXPECT_STREQ(driver->name(), "KXCZDriver");
        EXPECT_EQ(driver->id(), 7u);
    }

    // The text is longer than the 40-byte trailer, so it fails as a broken archive rather than as
    // a file that is too short.
    drive.write("broken.kxcz", "not an archive at all, but long enough to hold a trailer");
    std::string error;
    EXPECT_EQ(make_driver(drive.path("broken"), "/pak/", &error), nullptr);
    EXPECT_EQ(error, "KXCZDriver: Failed to open kxcz archive " + drive.path("broken.kxcz") +
                         ". Reason: archive is broken.");
    // The error text is cut at the buffer's length.
    char small[16] = {};
    bool stop = false;
    std::string source = drive.path("broken");
    EXPECT_EQ(kxvfs::create_kxcz_driver(1, source.c_str(), source.c_str(), "/", "", small, sizeof small, &stop),
              nullptr);
    // The 16-byte buffer holds 15 characters and the terminating zero.
    EXPECT_STREQ(small, "KXCZDriver: Fai");
}

TEST(KXCZDriver, ListsMembersThenDirectoriesWithKeysAndStatsThem) {
    Archive a;
    DriverPtr driver = make_driver(a.path);
    ASSERT_NE(driver, nullptr);
    std::vector<std::string> listed;
    driver->for_each_file(
        [](void* context, std::uint64_t index, const char* key, const char* path, std::uint32_t kind) {
            static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(index) + " " + key + " " +
                                                                      path + " " + std::to_string(kind));
        },
        &listed);
    // Keys and paths are lower-cased. Kind 1 marks a member and kind 2 a directory, and
    // directories are numbered after all members.
    EXPECT_THAT(listed, ElementsAre("0 /pak/docs/readme.txt /pak/docs/readme.txt 1",
                                    "1 /pak/docs/packed.bin /pak/docs/packed.bin 1",
                                    "2 /pak/big/stored.bin /pak/big/stored.bin 1",
                                    "3 /pak/big/packed.bin /pak/big/packed.bin 1", "4 /pak/docs /pak/docs 2",
                                    "5 /pak/big /pak/big 2", "6 /pak/empty dir /pak/empty dir 2"));

    kxvfs::FileStat stat;
    EXPECT_EQ(driver->stat(0, stat), 1);
    EXPECT_EQ(stat.type, kxvfs::FILE_TYPE_FILE);
    EXPECT_EQ(stat.size, a.small.size());
    EXPECT_EQ(stat.mtime, 1600000000);
    driver->stat(3, stat);
    EXPECT_EQ(stat.size, a.big_packed.size()) << "the content's size, not the stored one";
    driver->stat(6, stat);
    EXPECT_EQ(stat.type, kxvfs::FILE_TYPE_DIRECTORY);
    EXPECT_EQ(stat.size, 0u);
    EXPECT_EQ(stat.mtime, 300);
    // Seven entries exist, so index 7 is past the end.
    EXPECT_THROW(driver->stat(7, stat), std::out_of_range);

    // Directories (4 to 6) and the out-of-range index cannot be opened as files, readers or
    // futures.
    EXPECT_EQ(driver->open(4), nullptr);
    EXPECT_EQ(driver->open(7), nullptr);
    EXPECT_EQ(driver->reader(5), nullptr);
    EXPECT_EQ(driver->buf_future(6), nullptr);
    EXPECT_FALSE(driver->has_open_files());
}

TEST(KXCZDriver, MemberFilesReadSeekAndFindMetadata) {
    Archive a;
    DriverPtr driver = make_driver(a.path);
    ASSERT_NE(driver, nullptr);
    // Covers a small stored member, a small compressed one and a large compressed one.
    for (std::uint64_t index : {0u, 1u, 3u}) {
        FilePtr file(driver->open(index));
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(driver->has_open_files());
        const std::string& content = index == 0 ? a.small : index == 1 ? a.packed : a.big_packed;
        EXPECT_EQ(file->size(), content.size()) << "known before the content is read";
        EXPECT_EQ(std::string(file->path()), a.path);

        std::string head(10, '\0');
        ASSERT_EQ(file->read(head.data(), 10), 10u);
        EXPECT_EQ(head, content.substr(0, 10));
        EXPECT_TRUE(file->skip(5));
        EXPECT_EQ(file->tell(), 15u);
        // A skip past the end fails and leaves the position at 15.
        EXPECT_FALSE(file->skip(content.size()));
        EXPECT_EQ(file->tell(), 15u);
        EXPECT_FALSE(file->seek(content.size() + 1));
        EXPECT_TRUE(file->seek(content.size() - 3));
        std::string tail(10, '\0');
        // Only three bytes remain after seeking to size - 3.
        EXPECT_EQ(file->read(tail.data(), 10), 3u);
        EXPECT_EQ(tail.substr(0, 3), content.substr(content.size() - 3));
        EXPECT_EQ(file->read(tail.data(), 10), 0u);
        // read_all returns the whole content even though the position is already at the end.
        EXPECT_EQ(content_of(file->read_all()), content);
        EXPECT_EQ(file->write("x", 1), 0u);
    }
    // Each FilePtr released its file at the end of its loop pass.
    EXPECT_FALSE(driver->has_open_files());

    FilePtr file(driver->open(0));
    // The file name keeps the member's original case, unlike the lower-cased listing keys.
    EXPECT_STREQ(file->name(), "/pak/Docs/Readme.TXT");
    const char* text = nullptr;
    double number = 0;
    std::int64_t integer = 0;
    EXPECT_TRUE(file->find_string_meta("lang", &text));
    EXPECT_STREQ(text, "en");
    EXPECT_TRUE(file->find_float_meta("scale", &number));
    EXPECT_EQ(number, 0.5);
    EXPECT_TRUE(file->find_int_meta("lod", &integer));
    EXPECT_EQ(integer, 3);
    // Lookups are per type: "lang" exists only as a string key.
    EXPECT_FALSE(file->find_int_meta("lang", &integer));
    FilePtr plain(driver->open(1));
    EXPECT_FALSE(plain->find_string_meta("lang", &text));
}

TEST(KXCZDriver, ReadersServeSmallMembersFromMemoryAndStreamLargeOnes) {
    Archive a;
    DriverPtr driver = make_driver(a.path);
    ASSERT_NE(driver, nullptr);
    struct Case {
        std::uint64_t index;
        const std::string* content;
        bool in_memory;
    } cases[] = {{0, &a.small, true}, {1, &a.packed, true}, {2, &a.big_stored, false}, {3, &a.big_packed, false}};
    for (const Case& c : cases) {
        kxvfs::ReaderPtr reader(driver->reader(c.index));
        ASSERT_NE(reader, nullptr);
        // Members of at most 1 MiB get an in-memory BufferReader. Larger ones get a streaming
        // reader that keeps a file open and carries the member's path as its name.
        EXPECT_EQ(dynamic_cast<kx::BufferReader*>(reader.get()) != nullptr, c.in_memory) << c.index;
        EXPECT_EQ(reader->remaining(), c.content->size()) << c.index;
        EXPECT_EQ(read_pieces(*reader, 100000), *c.content) << c.index;
        EXPECT_EQ(reader->remaining(), 0u);
        if (!c.in_memory) {
            EXPECT_STREQ(reader->name(), c.index == 2 ? "/pak/big/stored.bin" : "/pak/big/packed.bin");
        }
    }

    kxvfs::ReaderPtr stream(driver->reader(3));
    EXPECT_TRUE(driver->has_open_files());
    // peek does not consume. The skip then crosses from the pattern half into the run of 'z'
    // bytes.
    kx::ReadView view = stream->peek();
    ASSERT_GT(view.size, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data), 5), a.big_packed.substr(0, 5));
    EXPECT_EQ(stream->skip(MiB), MiB);
    std::string piece(10, '\0');
    ASSERT_EQ(stream->read(piece.data(), 10), 10u);
    EXPECT_EQ(piece, a.big_packed.substr(MiB, 10));
    stream.reset();
    EXPECT_FALSE(driver->has_open_files());

    kxvfs::IBufFuture* future = driver->buf_future(1);
    ASSERT_NE(future, nullptr);
    EXPECT_TRUE(driver->has_open_files());
    kx::BufferPtr out;
    kx::BufferPtr hint = kx::MemBuffer::create(3);
    kx::IBuffer* reused = hint.get();
    // The 3-byte hint buffer is reused for the 10000-byte content instead of a new buffer being
    // made.
    EXPECT_EQ(content_of(future->get(out, hint)), a.packed);
    EXPECT_EQ(out.get(), reused) << "the handed-in buffer holds the content";
    future->release();
    EXPECT_FALSE(driver->has_open_files());
}

TEST(KXCZDriver, DamagedMembersFailWithTheirMessages) {
    TempDrive drive;
    std::string content = pattern_bytes(3000);
    Member beyond;
    beyond.name = "beyond";
    beyond.content = "abc";
    // An offset far beyond the end of the archive file.
    beyond.offset = 1ull << 40;
    Member wrapping;
    wrapping.name = "wrapping";
    wrapping.content = "abc";
    wrapping.zstd = true;
    // A recorded content size near the top of the u64 range; it is over 1 MiB, so this member is
    // streamed.
    wrapping.size = ~0ull - 2;
    Member overlong;
    overlong.name = "overlong";
    overlong.content = "abc";
    overlong.zstd = true;
    // A stored size of 1 MiB, more than the small test archive holds after this member's offset.
    overlong.stored_size = 1 << 20;
    Member huge_stored;
    huge_stored.name = "huge";
    huge_stored.content = "abc";
    huge_stored.size = 1ull << 50;
    // Sizes that would ask for 2 TiB: one the frame does not declare, one a 16-byte frame declares.
    Member patched_size;
    patched_size.name = "patched";
    patched_size.content = content;
    patched_size.zstd = true;
    patched_size.size = 1ull << 41;
    // The frame is 5 + 8 + 3 = 16 bytes, and both it and the record claim 2 TiB.
    std::string claiming = "\x28\xB5\x2F\xFD\xE0";  // magic, single segment with an 8-byte content size
    kxcz_test::put_u64(claiming, 1ull << 41);
    claiming += std::string("\x01\x00\x00", 3);  // an empty raw last block
    Member claims = damaged("claims", content, claiming);
    claims.size = 1ull << 41;
    Builder builder;
    builder.add(damaged("nosize", content, frame_without_size(content)))
        .add(damaged("corrupt", content, corrupt_frame(content)))
        .add(damaged("wrongsize", content + "x", kxcz_test::zstd_frame(content)))
        .add(beyond)
        .add(wrapping)
        .add(overlong)
        .add(huge_stored)
        .add(patched_size)
        .add(claims);
    DriverPtr driver = make_driver(drive.write("bad.kxcz", builder.build()));
    ASSERT_NE(driver, nullptr);
    struct Case {
        std::uint64_t index;
        std::string message;
        bool streamed;  // larger than 1 MiB: a reader streams it instead of extracting it
    } cases[] = {
        {0, "Can't extract file /pak/nosize.", false},   {1, "Can't decompress file /pak/corrupt.", false},
        {2, "Can't extract file /pak/wrongsize.", false}, {3, "Can't extract file /pak/beyond.", false},
        {4, "Can't extract file /pak/wrapping.", true},   {5, "Can't extract file /pak/overlong.", false},
        {6, "Can't extract file /pak/huge.", true},      {7, "Can't extract file /pak/patched.", true},
        {8, "Can't extract file /pak/claims.", true},
    };
    for (const Case& c : cases) {
        FilePtr file(driver->open(c.index));
        ASSERT_NE(file, nullptr);
        LogCapture log;
        char out[8];
        EXPECT_EQ(file->read(out, sizeof out), 0u) << c.message;
        EXPECT_EQ(file->read(out, sizeof out), 0u) << c.message;
        EXPECT_EQ(file->read_all(), nullptr) << c.message;
        if (!c.streamed) {
            EXPECT_EQ(driver->reader(c.index), nullptr) << c.message;
        }
        std::string text = log.text();
        // Two reads and read_all each log once; only non-streamed members also have reader()
        // tried, which logs a fourth time. The absence of "out of memory" shows these sizes are
        // refused before any allocation of that size is attempted.
        EXPECT_EQ(count_of(text, c.message), c.streamed ? 3u : 4u) << "each attempt is logged:\n" << text;
        EXPECT_THAT(text, HasFileLayerMessage(c.message));
        EXPECT_THAT(text, Not(HasSubstr("out of memory")));
    }
}

TEST(KXCZDriver, StreamingDamagedMembersThrowReadErrors) {
    TempDrive drive;
    std::string content = pattern_bytes(2 * MiB);
    Builder builder;
    builder.add(damaged("corrupt", content, corrupt_frame(content)))
        .add(damaged("nosize", content, frame_without_size(content)));
    DriverPtr driver = make_driver(drive.write("bad.kxcz", builder.build()));
    kxvfs::ReaderPtr corrupt(driver->reader(0));
    ASSERT_NE(corrupt, nullptr);
    // A damaged stream surfaces as an exception while reading, not as a null reader.
    EXPECT_THROW(read_pieces(*corrupt, 65536), kx::ZstdError);
    // A stream needs no size in the frame header.
    kxvfs::ReaderPtr unsized(driver->reader(1));
    ASSERT_NE(unsized, nullptr);
    EXPECT_EQ(read_pieces(*unsized, 65536), content);
}

TEST(KXCZDriver, StreamsEndAtTheRecordedSizeOrWithAReadError) {
    TempDrive drive;
    const std::string content = pattern_bytes(2 * MiB);
    auto member = [&content](const char* name, bool zstd) {
        Member m;
        m.name = name;
        m.content = content;
        m.zstd = zstd;
        return m;
    };
    Member past = member("past", true), short_frame = member("short", true), beyond = member("beyond", false),
           odd_stored = member("odd", false);
    // Recorded 11 bytes short, so the frame holds more data than the record allows.
    past.size = content.size() - 11;
    // Recorded 11 bytes long, so the frame ends before the recorded size.
    short_frame.size = content.size() + 11;
    beyond.offset = 1ull << 40;
    odd_stored.stored_size = 100;  // a stored member is its size from its offset, as a whole read takes it
    Builder builder;
    // Indices 0 to 4 follow this order, matching the cases below.
    builder.add(member("good", true)).add(past).add(short_frame).add(beyond).add(odd_stored);
    DriverPtr driver = make_driver(drive.write("streams.kxcz", builder.build()));
    ASSERT_NE(driver, nullptr);
    const std::string not_enough = "Not enough input data";
    struct Case {
        std::uint64_t index;
        std::string content;  // everything the stream must deliver before it ends
        std::string error;    // empty: a clean end
    } cases[] = {
        {0, content, ""},
        {1, content.substr(0, content.size() - 11), "Member data runs past its recorded size"},
        {2, content, not_enough},
        {3, "", not_enough},
        {4, content, ""},
    };
    for (const Case& c : cases) {
        // A 1000-byte piece size and one larger than the whole member, so both many-read and
        // single-read paths are checked.
        for (std::uint64_t piece : {std::uint64_t{1000}, 3 * MiB}) {
            SCOPED_TRACE(testing::Message() << c.index << " in pieces of " << piece);
            kxvfs::ReaderPtr reader(driver->reader(c.index));
            ASSERT_NE(reader, nullptr);
            Drained got = drain(*reader, piece);
            EXPECT_EQ(got.error, c.error);
            if (c.error.empty())
                EXPECT_EQ(got.bytes, c.content);
            else
                EXPECT_EQ(got.bytes, c.content.substr(0, got.bytes.size())) << "a prefix of the true content";
        }
    }
    kxvfs::ReaderPtr peeking(driver->reader(1));
    // Skipping the whole content reaches the point where data runs past the recorded size, and the
    // error is thrown there.
    EXPECT_THROW(peeking->skip(content.size()), kx::ReadError);
    EXPECT_EQ(peeking->remaining(), 0u) << "never past the recorded size";
    // The error repeats on later calls instead of the stream reporting a clean end.
    EXPECT_THROW(peeking->peek(), kx::ReadError) << "the error does not turn into an end";
}

TEST(KXCZDriver, MembersLeavingTheMountPointAreNotIndexed) {
    TempDrive drive;
    drive.write("scripts\\init.lua", "real init");
    Builder builder;
    // "ok/../fine.txt" resolves inside the mount and is indexed as fine.txt. The other two names,
    // in forward- or backslash form, climb out of it.
    builder.file("../scripts/init.lua", "planted")
        .file("ok/../fine.txt", "fine")
        .file("..\\..\\x.txt", "planted")
        .directory("../elsewhere");
    drive.write("mod.kxcz", builder.build());
    kxvfs::IVFSandbox* vfs = kxvfs::get_vfs();
    GlobalMounts mounts;
    ASSERT_NE(mounts.mount(drive.path("scripts"), "/scripts", true), kxvfs::kInvalidMountId);
    LogCapture log;
    ASSERT_NE(mounts.mount(drive.path("mod"), "/mods/one", true), kxvfs::kInvalidMountId);
    std::string text = log.text();
    EXPECT_THAT(text, HasFileLayerMessage("KXCZDriver: ../scripts/init.lua in t:/mod.kxcz leaves the mount point "
                                          "/mods/one/; not indexed."));
    // Entries refused for leaving the mount point, including the directory, are each logged.
    EXPECT_THAT(text, HasSubstr("..\\..\\x.txt in "));
    EXPECT_THAT(text, HasSubstr("../elsewhere in "));
    // The planted member did not shadow the folder-mounted script.
    EXPECT_EQ(content_of(kxvfs::read_file("/scripts/init.lua", true)), "real init");
    EXPECT_FALSE(vfs->exists("/x.txt"));
    EXPECT_FALSE(vfs->exists("/elsewhere"));
    EXPECT_EQ(content_of(kxvfs::read_file("/mods/one/fine.txt", true)), "fine");
}

TEST(KXCZMounts, ArchivesListStatAndReadNextToFolderMounts) {
    Archive a;
    a.drive.write("folder\\docs\\extra.txt", "from the folder");
    a.drive.write("folder\\docs\\readme.txt", "folder readme");
    kxvfs::IVFSandbox* vfs = kxvfs::get_vfs();
    GlobalMounts mounts;
    ASSERT_NE(mounts.mount(a.drive.path("folder"), "/game", true), kxvfs::kInvalidMountId);
    // The archive is mounted at the same point after the folder, under the tag "pak".
    ASSERT_NE(mounts.mount(a.drive.path("assets"), "/game", false, "pak"), kxvfs::kInvalidMountId);

    // Both mounts provide readme.txt, and the archive's copy wins.
    EXPECT_EQ(content_of(kxvfs::read_file("/game/docs/readme.txt", false)), a.small) << "the archive is in front";
    // Lookups ignore case, and paths only the folder has still resolve.
    EXPECT_EQ(content_of(kxvfs::read_file("/GAME/Docs/Extra.TXT", false)), "from the folder");
    EXPECT_EQ(content_of(kxvfs::read_file("/game/docs/packed.bin", false)), a.packed);
    EXPECT_EQ(content_of(kxvfs::read_file("/game/big/packed.bin", false)), a.big_packed);
    EXPECT_EQ(vfs->provider_count("/game/docs/readme.txt"), 2u);

    kxvfs::FileStat stat;
    ASSERT_TRUE(vfs->stat("/game/docs/readme.txt", stat));
    EXPECT_EQ(stat.size, a.small.size());
    EXPECT_EQ(stat.mtime, 1600000000);
    ASSERT_TRUE(vfs->stat("/game/empty dir", stat));
    EXPECT_EQ(stat.type, kxvfs::FILE_TYPE_DIRECTORY);

    std::vector<std::string> names = vfs->list("/game/", {}, true);
    std::sort(names.begin(), names.end());
    // Listings merge both mounts without duplicates, and the archive's empty directory appears.
    EXPECT_THAT(names, ElementsAre("big", "docs", "empty dir"));
    names = vfs->list("/game/docs", {}, true);
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("extra.txt", "packed.bin", "readme.txt"));

    kxvfs::ReaderPtr reader = kxvfs::open_reader("/game/big/stored.bin", false);
    ASSERT_TRUE(reader);
    // Unmounting is refused while the stream is open, yet the lookup below now finds the folder's
    // copy and the open reader still delivers the whole member.
    EXPECT_TRUE(vfs->unmount_by_tag("pak") == false) << "kept while its stream is open";
    EXPECT_EQ(content_of(kxvfs::read_file("/game/docs/readme.txt", false)), "folder readme");
    EXPECT_EQ(read_pieces(*reader, 300000), a.big_stored);
    reader.reset();
}

TEST(KXCZMounts, Md5OfMembersAndOfDamagedStreams) {
    TempDrive drive;
    // 2 MiB + 5 bytes, so the members are larger than 1 MiB.
    std::string content = pattern_bytes(2 * MiB + 5);
    Builder builder;
    builder.file("good.bin", content, true).add(damaged("bad.bin", content, corrupt_frame(content)));
    drive.write("m.kxcz", builder.build());
    drive.write("plain.bin", content);
    GlobalMounts mounts;
    ASSERT_NE(mounts.mount(drive.path("m"), "/m", true), kxvfs::kInvalidMountId);

    std::uint8_t digest[16] = {};
    ASSERT_EQ(VFS_file_md5("/m/good.bin", digest), 1);
    char hex[33];
    // Each snprintf writes two hex digits and a zero that the next digit pair overwrites; the last
    // zero ends up at hex[32].
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    // The system md5sum tool hashes a plain file with the same content to give the expected
    // digest.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("md5sum '" + drive.posix("plain.bin") + "'").c_str(), "r"),
                                                pclose);
    char expected[33] = {};
    ASSERT_EQ(fread(expected, 1, 32, pipe.get()), 32u);
    EXPECT_STREQ(hex, expected);

    std::uint8_t untouched[16] = {};
    LogCapture log;
    // A damaged stream makes the MD5 call return 0 and logs the path.
    EXPECT_EQ(VFS_file_md5("/m/bad.bin", untouched), 0);
    EXPECT_THAT(log.text(), HasFileLayerMessage("/m/bad.bin"));
}
