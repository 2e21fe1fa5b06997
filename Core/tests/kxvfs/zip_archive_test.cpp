/*
 * Tests reading a zip archive's central directory into ZipEntries and extracting members through
 * an OverlappedFile. Archives are built by the zip tool and by Python's zipfile through
 * zip_fixtures, and are often patched at a fixed offset from the nth record with a given
 * signature. read_directory wraps read_zip_archive, which fills ok, existed, the entries and an
 * error text; for a missing file existed tells it apart from a broken one. listing turns each
 * entry into "kind path size mmethod", so a whole directory is compared in one line, and extract
 * opens the archive afresh for each member. The cases cover joining the mount point, refusing
 * names that climb out of it, telling folders apart, timestamps, malformed records with their
 * error texts and members that fail to decompress.
 */
#include <zlib.h>

#include <ctime>
#include <optional>

#include "kxvfs/Drivers/zip_archive.h"
#include "kxvfs/file_stat.h"
#include "kxvfs/overlapped_file.h"
#include "support.h"
#include "zip_fixtures.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using win32stub::testing::TempDrive;

namespace {

struct Directory {
    bool ok = false;
    bool existed = false;
    kxvfs::ZipEntries entries;
    std::string error;
};

// The mount point defaults to "/m/", and every entry's path is joined onto it.
Directory read_directory(const std::string& archive, const char* mount_point = "/m/") {
    Directory out;
    out.ok = kxvfs::read_zip_archive(mount_point, archive, out.existed, out.entries, out.error);
    return out;
}

// In the expected listings, files carry kind 1 and folders kind 2.
std::vector<std::string> listing(const kxvfs::ZipEntries& entries) {
    std::vector<std::string> out;
    for (const kxvfs::ZipEntry& entry : entries)
        out.push_back(std::to_string(entry.kind) + " " + entry.path + " " + std::to_string(entry.size) + " m" +
                      std::to_string(entry.method));
    return out;
}

// "<unopened>" keeps a failed open distinct from a failed extraction, which content_of shows as
// "<null>".
std::string extract(const std::string& archive, const kxvfs::ZipEntry& entry) {
    kxvfs::OverlappedFile file(archive);
    if (!file.open())
        return "<unopened>";
    // An empty hint, so extraction allocates its own buffer.
    kx::BufferPtr none;
    return content_of(kxvfs::extract_zip_entry(file, entry, none));
}

// A small tree with a compressible, an incompressible and an empty file.
void write_tree(const TempDrive& drive) {
    // 3000 equal bytes compress well, pattern bytes don't, and the empty file covers a zero-size
    // member.
    drive.write("src/Docs/Read Me.txt", std::string(3000, 'r'));
    drive.write("src/Docs/sub/noise.bin", pattern_bytes(5000));
    drive.write("src/empty.txt", "");
}

// zlib's crc32 started from 0, the same checksum a zip stores for each member.
std::uint32_t crc_of(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace

TEST(ZipArchive, ToolArchivesListAndExtractLikeUnzip) {
    struct Case {
        const char* options;
        std::uint16_t method;  // of the compressible member
    } cases[] = {{"-0", 0}, {"-9", 8}, {"-fz", 8}};
    TempDrive drive;
    write_tree(drive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string name = std::string("t") + c.options + ".zip";
        // The archive is made from inside src, so member names start at Docs, and it is written
        // one folder up onto the drive.
        ASSERT_TRUE(zipfix::zip_in(drive, "src", std::string(c.options) + " -r ../" + name + " Docs empty.txt"));
        Directory d = read_directory(drive.path(name));
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_TRUE(d.existed);
        std::string m = std::to_string(c.method);
        // Each folder is listed before its contents, with size 0 and method 0, and "/m/" joins
        // without a doubled slash.
        EXPECT_THAT(listing(d.entries),
                    ElementsAre("2 /m/Docs 0 m0", "1 /m/Docs/Read Me.txt 3000 m" + m, "2 /m/Docs/sub 0 m0",
                                "1 /m/Docs/sub/noise.bin 5000 m" + std::string(c.method ? "8" : "0"),
                                "1 /m/empty.txt 0 m0"));
        // key is the lowercased full path, while name stays relative to the archive and drops a
        // folder's trailing slash, as with "Docs".
        EXPECT_EQ(d.entries[1].key, "/m/docs/read me.txt");
        EXPECT_EQ(d.entries[1].name, "Docs/Read Me.txt");
        EXPECT_EQ(d.entries[0].name, "Docs");
        for (const kxvfs::ZipEntry& entry : d.entries) {
            if (entry.kind != kxvfs::FILE_TYPE_FILE)
                continue;
            SCOPED_TRACE(entry.name);
            std::string expected = posix_content(drive.posix("src/" + entry.name));
            EXPECT_EQ(extract(drive.path(name), entry), expected);
            // unzip acts as the outside reference for the same member.
            EXPECT_EQ(zipfix::unzip_member(drive.posix(name), entry.name), expected);
        }
    }
}

TEST(ZipArchive, MountPointsJoinAndDotDotNamesAreNotIndexed) {
    TempDrive drive;
    // The script writes to the name bound to out; each member's content is its own name, so listed
    // sizes are name lengths.
    ASSERT_TRUE(zipfix::python_zip(drive, "a.zip", R"(
with zipfile.ZipFile(out, "w") as z:
    for name in ["../scripts/init.lua", "a/../../b.txt", "/../c.txt", "a/../ok.txt", "\\x\\.\\y.txt", "d/..x"]:
        z.writestr(name, name)
)"));
    LogCapture log;
    Directory d = read_directory(drive.path("a.zip"), "/mnt/Data/");
    ASSERT_TRUE(d.ok) << d.error;
    // "a/../ok.txt" folds to ok.txt (11 bytes), backslashes and "." parts fold so "\x\.\y.txt"
    // becomes x/y.txt (10 bytes), and "d/..x" is an ordinary name (5 bytes). The other three climb
    // out and are dropped.
    EXPECT_THAT(listing(d.entries), ElementsAre("1 /mnt/Data/ok.txt 11 m0", "1 /mnt/Data/x/y.txt 10 m0",
                                                "1 /mnt/Data/d/..x 5 m0"));
    EXPECT_EQ(d.entries[0].key, "/mnt/data/ok.txt");
    std::string text = log.text();
    for (const char* name : {"../scripts/init.lua", "a/../../b.txt", "/../c.txt"})
        EXPECT_THAT(text, HasFileLayerMessage(std::string("ZipDriver: ") + name + " in " + drive.path("a.zip") +
                                              " leaves the mount point /mnt/Data/; not indexed.\n"));
    // Exactly the three climbing names are warned about.
    EXPECT_EQ(count_of(text, "leaves the mount point"), 3u);
    // Extraction still finds the member under its stored, unfolded name.
    EXPECT_EQ(extract(drive.path("a.zip"), d.entries[1]), "\\x\\.\\y.txt");

    // A mount point without a trailing slash joins the same way.
    Directory bare = read_directory(drive.path("a.zip"), "/m");
    ASSERT_TRUE(bare.ok);
    EXPECT_EQ(bare.entries[0].path, "/m/ok.txt");
}

TEST(ZipArchive, DirectoriesAreKnownByTheirAttributeOnly) {
    TempDrive drive;
    // The attribute alone decides: "folder/" with it becomes folder "folder", "plain/" without it
    // stays a file keeping its slash, and "flagged" with it is a folder despite having no slash.
    ASSERT_TRUE(zipfix::python_zip(drive, "a.zip", R"(
with zipfile.ZipFile(out, "w") as z:
    for name, attributes in [("folder/", 0x10), ("plain/", 0), ("flagged", 0x10)]:
        info = zipfile.ZipInfo(name, (2021, 3, 4, 5, 6, 8))
        info.external_attr = attributes
        z.writestr(info, "")
)"));
    Directory d = read_directory(drive.path("a.zip"));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_THAT(listing(d.entries), ElementsAre("2 /m/folder 0 m0", "1 /m/plain/ 0 m0", "2 /m/flagged 0 m0"));
    EXPECT_EQ(d.entries[0].name, "folder");
    EXPECT_EQ(d.entries[1].name, "plain/");
}

TEST(ZipArchive, TimeStampIsTheUtcDosTimePlusTheCrc) {
    // A zone with daylight saving, so any conversion through local time would move the result away
    // from the UTC value expected below.
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    TempDrive drive;
    ASSERT_TRUE(zipfix::python_zip(drive, "a.zip", R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr(zipfile.ZipInfo("one", (2020, 5, 17, 13, 45, 30)), "first")
    z.writestr(zipfile.ZipInfo("two", (2020, 5, 17, 13, 45, 30)), "second")
    z.writestr(zipfile.ZipInfo("bad", (2020, 5, 17, 13, 45, 30)), "third")
)"));
    // Month 13 cannot be turned into a time: the stamp is the CRC alone.
    zipfix::patch(drive.posix("a.zip"), zipfix::kCentral, 2, 14, (2020 - 1980) << 9 | 13 << 5 | 17, 2);
    Directory d = read_directory(drive.path("a.zip"));
    ASSERT_TRUE(d.ok) << d.error;
    const std::uint64_t when = 1589723130;  // 2020-05-17 13:45:30 UTC
    // The stamp adds the CRC-32 of the content to the UTC seconds, so equal times with different
    // content still differ.
    EXPECT_EQ(d.entries[0].time, when + crc_of("first"));
    EXPECT_EQ(d.entries[1].time, when + crc_of("second"));
    EXPECT_NE(d.entries[0].time, d.entries[1].time);
    EXPECT_EQ(d.entries[2].time, crc_of("third"));
}

TEST(ZipArchive, RefusedArchivesSayWhy) {
    TempDrive drive;
    drive.write("src/a.txt", "alpha");
    drive.write("src/b.txt", "beta");
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "../plain.zip a.txt b.txt"));
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "-fz ../z64.zip a.txt b.txt"));
    ASSERT_TRUE(zipfix::python_zip(drive, "empty.zip", "zipfile.ZipFile(out, 'w').close()"));
    ASSERT_TRUE(zipfix::python_zip(drive, "comment.zip", R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr("a.txt", "alpha")
    z.comment = b"a comment"
)"));
    std::string plain = zipfix::read_bytes(drive.posix("plain.zip"));
    std::string z64 = zipfix::read_bytes(drive.posix("z64.zip"));
    // Offset of the last end record in plain.zip; offset.zip points one byte past it.
    std::size_t end = zipfix::find_signature(plain, zipfix::kEnd).back();
    // The second entry's extra field: a time record, a Unix record, then the 64-bit record.
    std::size_t tag64 = zipfix::find_signature(z64, zipfix::kCentral).at(1) + 46 + 5 + 9 + 15;
    // Confirms the offset lands on the expected tag and length, so the patches in record64 and
    // size64 hit the right bytes.
    ASSERT_EQ(zipfix::get_le(z64, tag64, 4), 0x00080001u);
    // Copies the bytes and writes value at field bytes past the nth record with that signature.
    auto patched = [](std::string bytes, std::uint32_t signature, std::size_t n, std::size_t field,
                      std::uint64_t value, int width) {
        zipfix::put_le(bytes, zipfix::find_signature(bytes, signature).at(n) + field, value, width);
        return bytes;
    };
    // The same patch, but at an absolute offset.
    auto at = [](std::string bytes, std::size_t offset, std::uint64_t value, int width) {
        zipfix::put_le(bytes, offset, value, width);
        return bytes;
    };
    // The error text tells which record was refused. A file too short for an end record fails on
    // the end record, while one not starting with "PK" fails the signature. classic-ff puts 0xFFFF
    // in a classic end record, so a 64-bit locator is looked for and not found. Entry counts and
    // offsets that the directory cannot hold fail as a bad central header. record64 and size64
    // spoil the 64-bit record's tag or length.
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // none: as the tool made it
        const char* error;
    } cases[] = {
        {"empty.zip", {}, "Invalid EndOfCentralDirectoryRecord."},
        {"comment.zip", {}, "Invalid EndOfCentralDirectoryRecord."},
        {"pk.zip", "PK", "Invalid EndOfCentralDirectoryRecord."},
        {"short.zip", "PK\x03\x04", "Invalid EndOfCentralDirectoryRecord."},
        {"nothing.zip", "", "Invalid zip signature."},
        {"text.zip", "just text, but long enough to hold an end record", "Invalid zip signature."},
        {"rar.zip", "Rar!" + plain.substr(4), "Invalid zip signature."},
        {"end.zip", patched(plain, zipfix::kEnd, 0, 0, 0x06054b51, 4), "Invalid EndOfCentralDirectoryRecord."},
        {"size0.zip", patched(plain, zipfix::kEnd, 0, 12, 0, 4), "Invalid EndOfCentralDirectoryRecord."},
        {"locator.zip", patched(z64, zipfix::kLocator64, 0, 0, 0, 4), "Invalid EndOfCentralDirectoryLocator64."},
        {"classic-ff.zip", patched(plain, zipfix::kEnd, 0, 4, 0xFFFF, 2), "Invalid EndOfCentralDirectoryLocator64."},
        {"end64.zip", patched(z64, zipfix::kEnd64, 0, 0, 0, 4), "Invalid EndOfCentralDirectoryRecord64."},
        {"central.zip", patched(plain, zipfix::kCentral, 1, 0, 0, 4), "Invalid CentralDirectoryFileHeader."},
        {"central64.zip", patched(z64, zipfix::kCentral, 0, 0, 0, 4), "Invalid CentralDirectoryFileHeader."},
        // Counts beyond what the directory's bytes can hold are refused before anything is sized.
        {"count.zip", patched(plain, zipfix::kEnd, 0, 8, 0xFFFE, 2), "Invalid CentralDirectoryFileHeader."},
        {"count64.zip", patched(z64, zipfix::kEnd64, 0, 32, 0x0FFFFFFFFFFFFFFFull, 8),
         "Invalid CentralDirectoryFileHeader."},
        {"offset.zip", patched(plain, zipfix::kEnd, 0, 16, end + 1, 4), "Invalid CentralDirectoryFileHeader."},
        {"offset64.zip", patched(z64, zipfix::kEnd64, 0, 48, ~0ull, 8), "Invalid CentralDirectoryFileHeader."},
        {"record64.zip", at(z64, tag64, 9, 2), "Extra fields missing 64 bit file record."},
        {"size64.zip", at(z64, tag64 + 2, 16, 2), "Extra fields missing 64 bit file record."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes)
            drive.write(c.name, *c.bytes);
        Directory d = read_directory(drive.path(c.name));
        EXPECT_FALSE(d.ok);
        // Every refused archive existed; only a missing one clears existed.
        EXPECT_TRUE(d.existed);
        EXPECT_EQ(d.error, c.error);
    }

    Directory missing = read_directory(drive.path("missing.zip"));
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.existed);
    EXPECT_EQ(missing.error, "No such file.");
}

TEST(ZipArchive, OnlyTheEntriesOnThisDiskAreReadAndLocalHeadersMustMatch) {
    TempDrive drive;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        drive.write(std::string("src/") + name, name);
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "-X ../four.zip a.txt b.txt c.txt d.txt"));
    std::string four = drive.posix("four.zip");
    std::string original = zipfix::read_bytes(four);

    // Offset 8 of the end record becomes 3 and offset 10 becomes 9; only three entries are listed,
    // so the count at offset 8 governs.
    zipfix::patch(four, zipfix::kEnd, 0, 8, 3, 2);
    zipfix::patch(four, zipfix::kEnd, 0, 10, 9, 2);
    Directory three = read_directory(drive.path("four.zip"));
    ASSERT_TRUE(three.ok) << three.error;
    EXPECT_THAT(listing(three.entries), ElementsAre("1 /m/a.txt 5 m0", "1 /m/b.txt 5 m0", "1 /m/c.txt 5 m0"));
    EXPECT_EQ(extract(drive.path("four.zip"), three.entries[2]), "c.txt");

    // For example, a field of 142 patches offset 42 of the second central header.
    struct Case {
        const char* what;
        std::size_t field;  // of the second local header, or of the second central header when above 100
        std::uint64_t value;
    } cases[] = {
        {"signature", 0, 0x04034b51},
        {"offset beyond the end", 100 + 42, original.size() + 100},
        {"offset of another record", 100 + 42, zipfix::find_signature(original, zipfix::kCentral).at(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The untouched archive is restored before each case, so only one patch is ever present.
        zipfix::write_bytes(four, original);
        if (c.field < 100)
            zipfix::patch(four, zipfix::kLocal, 1, c.field, c.value, 4);
        else
            zipfix::patch(four, zipfix::kCentral, 1, c.field - 100, c.value, 4);
        LogCapture log;
        Directory d = read_directory(drive.path("four.zip"));
        EXPECT_FALSE(d.ok);
        // A bad local header leaves error empty and is reported only through the log.
        EXPECT_EQ(d.error, "");
        EXPECT_THAT(log.text(), HasFileLayerMessage("Invalid local file header: b.txt\n"));
    }
}

TEST(ZipArchive, MembersThatCannotBeExtractedGiveNull) {
    TempDrive drive;
    std::string text;
    // Numbers from i*7919 mod 10007 give text that deflates, though not trivially.
    for (int i = 0; i < 4000; ++i)
        text += std::to_string(i * 7919 % 10007) + " ";
    drive.write("src/text.txt", text);
    drive.write("src/stored.txt", "stored bytes");
    // -X leaves no extra fields, so the local data starts right after the name, and -Z bzip2 makes
    // a method this reader can't inflate.
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "-X -Z bzip2 ../bz.zip text.txt"));
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "-X ../ok.zip text.txt"));
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "-X -0 ../ok.zip stored.txt"));
    std::string ok = zipfix::read_bytes(drive.posix("ok.zip"));
    // 30 bytes of fixed local header plus the 8-byte name text.txt reach the first byte of
    // deflated data.
    std::size_t deflated_data = zipfix::find_signature(ok, zipfix::kLocal).at(0) + 30 + 8;
    // The 4-byte value at offset 20 of the first central header, which cut.zip halves.
    std::uint64_t deflated_size = zipfix::get_le(ok, zipfix::find_signature(ok, zipfix::kCentral).at(0) + 20, 4);
    auto central = [&ok](std::size_t n, std::size_t field, std::uint64_t value) {
        std::string bytes = ok;
        zipfix::put_le(bytes, zipfix::find_signature(bytes, zipfix::kCentral).at(n) + field, value, 4);
        return bytes;
    };
    std::string broken = ok;
    broken[deflated_data] = '\xFF';  // a block of the reserved type
    // Each case patches the value at offset 20 or 24 of a central header, or spoils the data
    // itself. The directory still reads, and only extraction fails with the logged code.
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t entry;
        const char* message;  // null: none
    } cases[] = {
        {"bz.zip", zipfix::read_bytes(drive.posix("bz.zip")), 0, "Decompress error: -2, file: text.txt\n"},
        {"broken.zip", broken, 0, "Decompress error: -3, file: text.txt\n"},
        {"cut.zip", central(0, 20, deflated_size / 2), 0, "Decompress error: -5, file: text.txt\n"},
        // Sizes the archive cannot hold are refused before anything is sized.
        {"beyond.zip", central(1, 24, 0x7FFFFFFF), 1, "Decompress error: -3, file: stored.txt\n"},
        {"compressed-beyond.zip", central(0, 20, 0xFFFFFFF0), 0, "Decompress error: -3, file: text.txt\n"},
        {"inflated-too-much.zip", central(0, 24, 0xFFFFFFF0), 0, "Decompress error: -3, file: text.txt\n"},
        {"inflated-little.zip", central(0, 24, 100), 0, "Decompress error: -5, file: text.txt\n"},
        {"inflates-to-less.zip", central(0, 24, text.size() + 100), 0, "Decompress error: -3, file: text.txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.write(c.name, c.bytes);
        Directory d = read_directory(drive.path(c.name));
        ASSERT_TRUE(d.ok) << d.error;
        LogCapture log;
        // A failed extraction gives a null buffer, which content_of turns into "<null>".
        EXPECT_EQ(extract(drive.path(c.name), d.entries.at(c.entry)), "<null>");
        EXPECT_THAT(log.text(), HasFileLayerMessage(c.message));
    }

    // The unpatched archive extracts both the deflated and the stored member.
    Directory d = read_directory(drive.path("ok.zip"));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(extract(drive.path("ok.zip"), d.entries[0]), text);
    EXPECT_EQ(extract(drive.path("ok.zip"), d.entries[1]), "stored bytes");
}

TEST(ZipArchive, ExtractionReusesAHandedInMemoryBuffer) {
    TempDrive drive;
    drive.write("src/text.txt", std::string(20000, 't'));
    drive.write("src/stored.txt", "stored bytes");
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "../ok.zip text.txt"));
    ASSERT_TRUE(zipfix::zip_in(drive, "src", "-0 ../ok.zip stored.txt"));
    Directory d = read_directory(drive.path("ok.zip"));
    ASSERT_TRUE(d.ok) << d.error;
    kxvfs::OverlappedFile file(drive.path("ok.zip"));
    ASSERT_TRUE(file.open());
    for (const kxvfs::ZipEntry& entry : d.entries) {
        SCOPED_TRACE(entry.name);
        // A 7-byte hint is smaller than either member (20000 and 12 bytes), yet it is the object
        // returned.
        kx::BufferPtr hint = kx::MemBuffer::create(7);
        kx::IBuffer* given = hint.get();
        kx::BufferPtr out = kxvfs::extract_zip_entry(file, entry, hint);
        EXPECT_EQ(out.get(), given);
        // Extraction takes the hint over, leaving the caller's pointer empty.
        EXPECT_FALSE(hint);
        EXPECT_EQ(content_of(out), posix_content(drive.posix("src/" + entry.name)));
    }
}
