/*
 * Tests the kxcz archive reader and the test-side Builder that writes kxcz archives. Builder
 * output is first checked against hand-assembled bytes and against the zstd command-line tool, so
 * the later tests can rely on it. Archives are then written to a TempDrive, opened through
 * create_kxcz_driver, and the resulting KXCZTables are inspected. Refusal tests change single
 * fields of a good archive, either in the 40-byte trailer or in an index body reassembled with
 * Builder::assemble, and compare the exact error text. The last test calls read_kxcz_index on an
 * in-memory reader to see which exception each kind of truncation raises.
 */
#include <cstdio>
#include <memory>

#include "kxvfs/Drivers/kxcz_driver.h"
#include "kxvfs/Drivers/kxcz_format.h"
#include "kxvfs/read_error.h"
#include "kxcz_builder.h"
#include "support.h"

using kxcz_test::Builder;
using kxcz_test::Member;
using testing::HasSubstr;
using win32stub::testing::TempDrive;

namespace {

// Turns pairs of hex digits into bytes and skips spaces before a pair, so groups can be written
// apart: hex("0100 02") gives the bytes 0x01, 0x00, 0x02. The i + 1 < size bound drops an odd
// trailing digit.
std::string hex(const std::string& digits) {
    std::string out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        while (digits[i] == ' ')
            ++i;
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return out;
}

// Encodes through the builder's own put_u64, so the expected bytes use the same 8-byte field the
// archive uses; the 227-byte size check below depends on that width.
std::string u64(std::uint64_t value) {
    std::string out;
    kxcz_test::put_u64(out, value);
    return out;
}

// Owns the driver the factory returned and the error text it wrote; the destructor gives the
// driver back through destroy(), so a failed ASSERT after opening doesn't leak it.
struct Opened {
    kxvfs::IDriver* driver = nullptr;
    std::string error;
    ~Opened() {
        if (driver)
            driver->destroy();
    }
    // Assumes a non-null KXCZDriver; every caller asserts that the driver is non-null first.
    kxvfs::KXCZDriver& kxcz() { return *dynamic_cast<kxvfs::KXCZDriver*>(driver); }
};

// Runs the factory over the archive bytes written to the temporary drive.
std::unique_ptr<Opened> open_archive(const TempDrive& drive, const std::string& bytes, const char* mount = "/pak/",
                                     const std::string& name = "a.kxcz") {
    // Writes the bytes to the drive under name, then calls the factory with id 1, the file path
    // for both path arguments, mount as the mount point, an empty tag and a 512-byte error buffer.
    auto out = std::make_unique<Opened>();
    std::string path = drive.write(name, bytes);
    char error[512] = {};
    // stop starts true, so the check after the call shows that the factory wrote false, both when
    // it opens the archive and when it refuses it.
    bool stop = true;
    out->driver = kxvfs::create_kxcz_driver(1, path.c_str(), path.c_str(), mount, "", error, sizeof error, &stop);
    EXPECT_FALSE(stop);
    out->error = error;
    return out;
}

// Builds the exact error text the factory writes for a refused a.kxcz: the driver name, the
// archive's path on the drive, then the reason and a full stop.
std::string refusal(const TempDrive& drive, const std::string& reason) {
    return "KXCZDriver: Failed to open kxcz archive " + drive.path("a.kxcz") + ". Reason: " + reason + ".";
}

}  // namespace

TEST(KXCZBuilder, SmallArchivesMatchHandComputedBytes) {
    std::string one = Builder().header("").file("a.txt", "hi", false, 7).build();
    // The first archive has an empty header and one stored member. It holds 2 content bytes, then
    // the index, then the 40-byte trailer (index size, 24 zero bytes, a 4-byte word and the
    // magic), 227 bytes in all. The record reads data offset 0, stored size 2, original size 2 and
    // mtime 7, then 16 zero bytes; the name is pool offset 0, length 5.
    std::string expected = "hi" + hex("00000000") +                       // data, index encryption word
                           u64(0) +                                       // leading block
                           u64(5) + "a.txt" +                             // string pool
                           u64(0) + u64(0) + u64(0) +                     // metadata arrays
                           u64(0) +                                       // directories
                           u64(1) +                                       // members
                           u64(0) + u64(2) + u64(2) + u64(7) + std::string(16, '\0') +  // record
                           u64(0) + u64(0) + u64(0) +                     // metadata counts
                           u64(0) + u64(5) +                              // name
                           std::string(32, '\0') +                        // member block
                           hex("B900000000000000") + std::string(24, '\0') + hex("03000000") + "KXCZ";
    EXPECT_EQ(one.size(), 227u);
    EXPECT_EQ(one, expected);

    Member m;
    m.name = "d/m";
    m.content = "xyz";
    m.zstd = true;
    m.mtime = 9;
    m.strings = {{"k", "v"}};
    m.ints = {{"n", -2}};
    // The one-byte header "H" moves the member's data to offset 1. The record pairs the zstd
    // frame's size with the original size 3, and its first trailing byte is 1 because zstd is set.
    std::string two = Builder().header("H").leading_block("LB").directory("d", 5).add(m).build();
    std::string frame = kxcz_test::zstd_frame("xyz");
    // Pool texts are addressed by offset and length: k at 0, v at 1, n at 2, d at 3, and d/m at 4
    // with length 3. That gives the string item 0,1,1,1, the directory name 3,1 and the member
    // name 4,3. The member's metadata counts are one string, no floats and one integer.
    std::string index = hex("00000000") + u64(2) + "LB" + u64(7) + "kvnd" + "d/m" +  // pool: k v n d d/m
                        u64(1) + hex("00000000 01000000 01000000 01000000") +    // string item k=v
                        u64(0) +                                                 // no floats
                        u64(1) + hex("02000000 01000000") + hex("FEFFFFFFFFFFFFFF") +  // int item n=-2
                        u64(1) + u64(3) + u64(1) + u64(5) +                      // directory "d", time 5
                        u64(1) + u64(1) + u64(frame.size()) + u64(3) + u64(9) + hex("01") + std::string(15, '\0') +
                        u64(1) + u64(0) + u64(1) + u64(4) + u64(3) + std::string(32, '\0');
    EXPECT_EQ(two, "H" + frame + index + u64(index.size()) + std::string(24, '\0') + hex("03000000") + "KXCZ");

    // The member frame is one an independent decoder accepts.
    TempDrive drive;
    drive.write("m.zst", frame);
    // Pipes the frame through the zstd command-line tool, so this check needs zstd on the PATH; a
    // 16-byte read is enough for the 3 expected bytes.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("zstd -q -d -c '" + drive.posix("m.zst") + "'").c_str(), "r"),
                                                pclose);
    char out[16] = {};
    EXPECT_EQ(std::string(out, fread(out, 1, sizeof out, pipe.get())), "xyz");
}

TEST(KXCZFormat, IndexFillsTheTables) {
    TempDrive drive;
    Member meta;
    meta.name = "Scripts\\Init.lua";
    meta.content = "print(1)";
    meta.mtime = 1700000000;
    meta.strings = {{"kind", "first"}, {"kind", "second"}};
    meta.floats = {{"scale", 2.5}, {"both", 1.5}};
    meta.ints = {{"both", 42}, {"flags", -1}};
    // The metadata repeats "kind" and uses "both" once as a float and once as an integer, to show
    // which item wins when keys collide.
    Builder builder;
    builder.leading_block("lead")
        .directory("Scripts", 11)
        .add(meta)
        .file("Models/Tank.uvk", pattern_bytes(3000), true, 5)
        .directory("Models/Empty", 12);
    auto opened = open_archive(drive, builder.build());
    ASSERT_NE(opened->driver, nullptr) << opened->error;
    const kxvfs::KXCZTables& t = opened->kxcz().tables();

    ASSERT_EQ(t.members.size(), 2u);
    // The stored name keeps its backslash. path joins the mount point and the name with forward
    // slashes, and key is the lower-cased path.
    EXPECT_EQ(t.members[0].name, "Scripts\\Init.lua");
    EXPECT_EQ(t.members[0].path, "/pak/Scripts/Init.lua");
    EXPECT_EQ(t.members[0].key, "/pak/scripts/init.lua");
    EXPECT_EQ(t.members[1].path, "/pak/Models/Tank.uvk");
    ASSERT_EQ(t.directories.size(), 2u);
    // Directories keep the order they were added in, so "Models/Empty" is entry 1 and its time 12
    // sits at the same index in directory_times.
    EXPECT_EQ(t.directories[1].key, "/pak/models/empty");
    EXPECT_EQ(t.directory_times[1], 12u);
    EXPECT_EQ(t.records[1].mtime, 5u);
    EXPECT_TRUE(t.records[1].is_zstd());
    EXPECT_FALSE(t.records[0].is_zstd());
    EXPECT_EQ(std::string(t.leading_block.begin(), t.leading_block.end()), "lead");
    EXPECT_EQ(t.member_blocks.size(), 2u);

    // meta follows member order. For a repeated key the later item wins: "kind" reads "second",
    // and the integer "both" added after the float "both" removes the float entry.
    const kxvfs::FileMeta& m = t.meta[0];
    const char* text = nullptr;
    double number = 0;
    std::int64_t integer = 0;
    EXPECT_TRUE(kxvfs::find_string_meta(&m, "kind", &text));
    EXPECT_STREQ(text, "second");
    EXPECT_TRUE(kxvfs::find_float_meta(&m, "scale", &number));
    EXPECT_EQ(number, 2.5);
    EXPECT_FALSE(kxvfs::find_float_meta(&m, "both", &number)) << "the later integer replaced it";
    EXPECT_TRUE(kxvfs::find_int_meta(&m, "both", &integer));
    EXPECT_EQ(integer, 42);
    EXPECT_TRUE(kxvfs::find_int_meta(&m, "flags", &integer));
    EXPECT_EQ(integer, -1);
    // The member added with file() carries no metadata, so its entry is empty.
    EXPECT_TRUE(t.meta[1].empty());
}

TEST(KXCZFormat, EmptyArchiveOpensWithEmptyTables) {
    TempDrive drive;
    auto opened = open_archive(drive, Builder().build());
    ASSERT_NE(opened->driver, nullptr) << opened->error;
    EXPECT_TRUE(opened->kxcz().tables().members.empty());
    EXPECT_TRUE(opened->kxcz().tables().directories.empty());
}

// A name reference that lies wholly outside the pool yields an empty name, so the member's path is
// just the mount point. A reference that starts inside the pool but runs past its end is cut at
// the end.
TEST(KXCZFormat, NamesAreClampedToThePool) {
    TempDrive drive;
    Member past;
    past.name = "unused";
    past.name_ref = std::pair<std::uint64_t, std::uint64_t>{1000, 3};
    Member cut;
    cut.name = "tail.bin";  // the last text in the pool
    Builder builder;
    builder.add(past);
    builder.add(cut);
    // The pool ends with "unusedtail.bin"; make the second name run 50 bytes past its end.
    std::string body = builder.index_body();
    // The pool here is "unusedtail.bin", 14 bytes, so the second name reference is offset 6 and
    // length 8. rfind takes the last match of that 16-byte pattern, and length 58 runs 50 bytes
    // past the pool.
    std::string wanted = u64(6) + u64(8);
    std::size_t at = body.rfind(wanted);
    ASSERT_NE(at, std::string::npos);
    body.replace(at, wanted.size(), u64(6) + u64(58));
    auto opened = open_archive(drive, Builder::assemble(builder.data(), body));
    ASSERT_NE(opened->driver, nullptr) << opened->error;
    const auto& members = opened->kxcz().tables().members;
    EXPECT_EQ(members[0].name, "");
    EXPECT_EQ(members[0].path, "/pak/") << "the mount point itself";
    EXPECT_EQ(members[1].name, "tail.bin");
}

TEST(KXCZFormat, TrailerRefusals) {
    std::string good = Builder().file("a", "1").build();
    const std::size_t n = good.size();
    // Copies the good archive and overwrites bytes at the given offset; the size stays n.
    auto patched = [&](std::size_t at, const std::string& bytes) {
        std::string out = good;
        out.replace(at, bytes.size(), bytes);
        return out;
    };
    // Fields are located from the end: index size at n - 40, 16 reserved bytes at n - 32, the
    // encryption word at n - 16, the version at n - 8 and the magic at n - 4. The reserved bytes
    // may hold anything. A 39-byte file, an index size of n - 39 against n - 40 preceding bytes,
    // or an index too short for its 4-byte encryption word is broken.
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;  // null: opens
    } cases[] = {
        {"version 2", patched(n - 8, hex("02000000")), "archive is broken"},
        {"magic", patched(n - 4, "KXCY"), "archive is broken"},
        {"encryption word", patched(n - 16, hex("01")), "encrypted archive isn't supported"},
        {"index encryption word", patched(n - 40 - (n - 40 - 2 - 4 - 12) - 4, hex("01")), nullptr},
        {"reserved words", patched(n - 32, std::string(16, '\xAB')), nullptr},
        {"shorter than the trailer", good.substr(n - 39), "archive is broken"},
        {"four bytes", "KXCZ", "archive is broken"},
        {"index longer than what precedes the trailer", patched(n - 40, u64(n - 39)), "archive is broken"},
        {"index shorter than its encryption word", patched(n - 40, u64(3)), "archive is broken"},
    };
    // The index starts after the 12-byte header and the member's byte.
    cases[3].bytes = patched(13, hex("01"));
    // cases[3] is rebuilt here. The 12-byte header and the member's single byte put the index,
    // which starts with its encryption word, at offset 13, and setting that word refuses the
    // archive just as the trailer's word does.
    cases[3].reason = "encrypted archive isn't supported";
    for (const Case& c : cases) {
        TempDrive drive;
        auto opened = open_archive(drive, c.bytes);
        // A null reason means the archive must open.
        if (c.reason) {
            EXPECT_EQ(opened->driver, nullptr) << c.what;
            EXPECT_EQ(opened->error, refusal(drive, c.reason)) << c.what;
        } else {
            EXPECT_NE(opened->driver, nullptr) << c.what << ": " << opened->error;
        }
    }
}

TEST(KXCZFormat, IndexRefusals) {
    Builder builder;
    Member m;
    m.name = "m";
    m.content = "abc";
    m.strings = {{"k", "v"}};
    builder.add(m).file("n", "def").directory("d");
    // data and body are built once; each case patches a copy of body and reassembles it with the
    // same data.
    const std::string data = builder.data(), body = builder.index_body();
    // Offsets in the body: leading count at 0, pool count at 8.
    std::uint64_t pool_size;
    std::memcpy(&pool_size, body.data() + 8, 8);
    // Offsets follow this builder's body. The pool bytes start at 16. The string array is a count
    // plus one 16-byte item, and the float and integer arrays are empty counts. Directories are a
    // count, one 16-byte name reference and one 8-byte time. Members are a count and two 48-byte
    // records, followed by three 8-byte metadata counts per member.
    const std::size_t strings_at = 16 + pool_size;
    const std::size_t floats_at = strings_at + 8 + 16;
    const std::size_t dirs_at = floats_at + 8 + 8;
    const std::size_t members_at = dirs_at + 8 + 16 + 8;
    const std::size_t counts_at = members_at + 8 + 2 * 48;

    auto patched = [&](std::size_t at, const std::string& bytes) {
        std::string out = body;
        out.replace(at, bytes.size(), bytes);
        return out;
    };
    // Only the cut at members_at, where the member count itself is missing, gives "Not enough
    // input data". Other short or oversized fields give "archive is broken". Metadata counts that
    // reach past the shared item arrays name the member and the kind: member 0 claims 2 strings
    // where 1 exists, and member 1 claims floats or integers where there are none.
    struct Case {
        const char* what;
        std::string body;
        const char* reason;
    } cases[] = {
        {"leading block count beyond the index", patched(0, u64(body.size())), "archive is broken"},
        {"huge string pool", patched(8, u64(~0ull)), "archive is broken"},
        {"huge metadata array", patched(floats_at, u64(1ull << 60)), "archive is broken"},
        {"huge directory count", patched(dirs_at, u64(1ull << 62)), "archive is broken"},
        {"member count beyond the index", patched(members_at, u64(3)), "archive is broken"},
        {"cut inside the member records", body.substr(0, members_at + 8 + 60), "archive is broken"},
        {"cut inside the string pool", body.substr(0, 20), "archive is broken"},
        {"cut after the directory times", body.substr(0, members_at), "Not enough input data"},
        {"cut before the member blocks end", body.substr(0, body.size() - 1), "archive is broken"},
        {"metadata counts past the items", patched(counts_at, u64(2)),
         "member 0 has more string metadata items than the index holds"},
        {"huge metadata count", patched(counts_at + 24 + 8, u64(~0ull)),
         "member 1 has more float metadata items than the index holds"},
        {"integer count past the items", patched(counts_at + 24 + 16, u64(1)),
         "member 1 has more integer metadata items than the index holds"},
    };
    for (const Case& c : cases) {
        TempDrive drive;
        auto opened = open_archive(drive, Builder::assemble(data, c.body));
        EXPECT_EQ(opened->driver, nullptr) << c.what;
        EXPECT_EQ(opened->error, refusal(drive, c.reason)) << c.what;
    }
}

TEST(KXCZFormat, IndexReaderThrowsAndNeverReadsPastItsReader) {
    std::string body = Builder().file("m", "abc").index_body();
    // Runs read_kxcz_index on a BufferReader over a copy of the bytes with mount "/", without a
    // driver.
    auto run = [](const std::string& bytes) {
        kx::BufferPtr buffer = kx::MemBuffer::create(bytes.size());
        std::memcpy(buffer->data(), bytes.data(), bytes.size());
        kx::BufferReader reader(buffer);
        kxvfs::KXCZTables tables;
        kxvfs::read_kxcz_index(reader, "/", tables);
        return tables;
    };
    // For one member, the last 120 bytes are its 48-byte record, 24 bytes of counts, 16-byte name
    // reference and 32-byte block, so the first cut below leaves the member count with nothing
    // after it.
    EXPECT_EQ(run(body).members.size(), 1u);
    // Member count present but nothing after it: the records' bytes are missing.
    EXPECT_THROW(run(body.substr(0, body.size() - 120)), kx::ReadError);
    // The pool's count runs to the end: every later count is missing, and the member count must be there.
    std::string no_member_count = u64(0) + u64(0) + u64(0) + u64(0) + u64(0) + u64(0);
    // Six zero counts cover the leading block, the pool, the three metadata arrays and the
    // directories. The missing member count then raises ReadFormatError, while missing records
    // raise ReadError.
    EXPECT_THROW(run(no_member_count), kx::ReadFormatError);
}
