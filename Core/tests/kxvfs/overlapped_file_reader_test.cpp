/*
 * Tests OverlappedFileReader, which reads a start..end byte range of an open OverlappedFile
 * through positional reads. Its read, skip and peek share one position. peek fills an internal
 * block of up to 0x100000 bytes, and later reads and skips use that block up before going back to
 * the file. Reads made with no peeked block go to the file each time. Archive supplies a file of
 * three MiB plus 777 pattern bytes, and overwrite changes bytes under the open handle to show
 * which reads hit the file.
 */
#include <cstring>
#include <fstream>

#include "kxvfs/overlapped_file_reader.h"
#include "support.h"

using win32stub::testing::TempDrive;

namespace {

// Overwrites bytes of a file in place, so an open handle sees them on its next positional read.
void overwrite(const std::string& posix_path, std::size_t at, const std::string& bytes) {
    std::fstream f(posix_path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Members are built in declaration order: drive, then content, then the file written from it, so
// that order must stay.
struct Archive {
    TempDrive drive;
    std::string content = pattern_bytes(0x100000 * 3 + 777);
    kxvfs::OverlappedFile file{drive.write("a.kxcz", content)};
    // The file must be open before any reader is made on it.
    Archive() { EXPECT_TRUE(file.open()); }
};

}  // namespace

TEST(OverlappedFileReader, ReadsExactlyItsRangeInAnyPieceSize) {
    Archive a;
    // The ranges cover the whole file, a range ending mid-file, an empty range at 500 and the
    // file's last nine bytes.
    struct Case {
        std::uint64_t start, end, piece;
    } cases[] = {
        {0, a.content.size(), 100},
        {10, 0x100000 * 2 + 5, 0x20000 - 1},  // below the threshold: through the peek block
        {10, 0x100000 * 2 + 5, 0x20000},      // straight into the caller's memory
        {12345, 0x100000 * 3, 0x100000 + 3},
        {500, 500, 64},
        {a.content.size() - 9, a.content.size(), 4096},
    };
    for (const Case& c : cases) {
        kxvfs::OverlappedFileReader reader(&a.file, c.start, c.end);
        // remaining starts at end - start and falls to 0 once every piece is read, after which
        // peek has nothing to give.
        EXPECT_EQ(reader.remaining(), c.end - c.start);
        EXPECT_EQ(read_pieces(reader, c.piece), a.content.substr(c.start, c.end - c.start))
            << c.start << ".." << c.end << " by " << c.piece;
        EXPECT_EQ(reader.remaining(), 0u);
        EXPECT_EQ(reader.peek().size, 0u);
    }
    kxvfs::OverlappedFileReader reader(&a.file, 0, 1);
    EXPECT_EQ(std::string(reader.name()), a.drive.path("a.kxcz"));
}

TEST(OverlappedFileReader, EndBeforeStartIsEmpty) {
    Archive a;
    // An end before the start gives an empty range, not a wrapped huge count.
    kxvfs::OverlappedFileReader reader(&a.file, 2000, 1000);
    char byte;
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(reader.read(&byte, 1), 0u);
    EXPECT_EQ(reader.skip(5), 0u);
    EXPECT_EQ(reader.peek().size, 0u);
}

TEST(OverlappedFileReader, PeekSkipAndReadShareOnePosition) {
    Archive a;
    const std::uint64_t start = 7, end = 0x100000 + 300000;
    kxvfs::OverlappedFileReader reader(&a.file, start, end);

    kx::ReadView view = reader.peek();
    // The first peek fills the block with the maximum 0x100000 bytes, though the range holds more.
    ASSERT_EQ(view.size, 0x100000u);
    EXPECT_EQ(std::memcmp(view.data, a.content.data() + start, view.size), 0);
    EXPECT_EQ(reader.remaining(), end - start) << "peeked bytes still count";
    EXPECT_EQ(reader.peek().data, view.data) << "a second peek reads nothing new";

    std::string head(10, '\0');
    EXPECT_EQ(reader.read(head.data(), 10), 10u);
    EXPECT_EQ(head, a.content.substr(start, 10));

    // Across the end of the peeked bytes into the file.
    EXPECT_EQ(reader.skip(0x100000), 0x100000u);
    std::string next(100, '\0');
    EXPECT_EQ(reader.read(next.data(), 100), 100u);
    // The next bytes therefore begin at start + 10 + 0x100000.
    EXPECT_EQ(next, a.content.substr(start + 10 + 0x100000, 100));

    std::uint64_t left = end - (start + 10 + 0x100000 + 100);
    EXPECT_EQ(reader.remaining(), left);
    // Skip stops at the range end and returns the count it actually skipped.
    EXPECT_EQ(reader.skip(left + 1000), left) << "skips what there is";
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(OverlappedFileReader, SmallReadsHitTheFileUntilAPeekFillsTheBlock) {
    Archive a;
    kxvfs::OverlappedFileReader reader(&a.file, 0, 1000);
    std::string piece(100, '\0');
    ASSERT_EQ(reader.read(piece.data(), 100), 100u);

    overwrite(a.drive.posix("a.kxcz"), 100, std::string(200, 'A'));
    // The first 100 bytes came straight from the file, so the overwrite at offset 100 shows in
    // this second read.
    ASSERT_EQ(reader.read(piece.data(), 100), 100u);
    EXPECT_EQ(piece, std::string(100, 'A')) << "a small read is its own positional read";

    kx::ReadView view = reader.peek();
    // The peek takes the 800 bytes left of the 1000-byte range, so the later overwrite isn't seen.
    ASSERT_EQ(view.size, 800u);
    overwrite(a.drive.posix("a.kxcz"), 200, std::string(800, 'B'));
    ASSERT_EQ(reader.read(piece.data(), 100), 100u);
    EXPECT_EQ(piece, std::string(100, 'A')) << "served from the peeked bytes";
    // After 100 bytes served from the block, 700 remain.
    EXPECT_EQ(read_pieces(reader, 100).size(), 700u);
}

TEST(OverlappedFileReader, ShortPositionalReadGivesAShortCount) {
    Archive a;
    kxvfs::OverlappedFileReader reader(&a.file, 0, 0x40000);
    std::string big(0x40000, '\0');
    win32stub::testing::limit_next_read(1000);
    // With the next read cut to 1000 bytes, read returns 1000 and the position advances by only
    // that much.
    EXPECT_EQ(reader.read(big.data(), big.size()), 1000u);
    EXPECT_EQ(reader.remaining(), 0x40000u - 1000);
    // The rest is still readable, starting at byte 1000.
    EXPECT_EQ(read_pieces(reader, 0x30000), a.content.substr(1000, 0x40000 - 1000));
}

TEST(OverlappedFileReader, RangeBeyondTheFileEndsWithIt) {
    Archive a;
    // end lies 5000 bytes past the file's end, yet reading stops after the last 50 bytes.
    kxvfs::OverlappedFileReader reader(&a.file, a.content.size() - 50, a.content.size() + 5000);
    LogCapture log;
    EXPECT_EQ(read_pieces(reader, 30), a.content.substr(a.content.size() - 50));
}
