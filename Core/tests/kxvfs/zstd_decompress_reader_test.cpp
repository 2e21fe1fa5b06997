/*
 * Tests a reader that decompresses one zstd frame taken from another Reader. Frames come from
 * ZSTD_compress or from the zstd command-line tool. ChunkedSource hands them out in peeks of a set
 * size and can cap each skip. The tests check the output for every mix of content, chunk and read
 * size, and that peek, read and skip share one position. They also cover correcting an announced
 * size that is too large or too small, the errors raised by corrupt, cut and unskippable sources,
 * and the cap of eight idle cached contexts.
 */
#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kxvfs/read_error.h"
#include "kxvfs/zstd_decompress_reader.h"
#include "support.h"

using win32stub::testing::TempDrive;

namespace {

std::string compress(const std::string& content, int level = 3) {
    // ZSTD_compressBound is the most one frame of this input can take, so a single ZSTD_compress
    // call fits and the buffer is then cut to the size written.
    std::string out(ZSTD_compressBound(content.size()), '\0');
    std::size_t n = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), level);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(n);
    return out;
}

// A source over bytes in memory that offers at most `chunk` bytes per peek and can refuse to skip.
class ChunkedSource final : public kx::Reader {
public:
    ChunkedSource(std::string bytes, std::uint64_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
    std::uint64_t read(void* destination, std::uint64_t n) override {
        n = std::min(n, remaining());
        std::memcpy(destination, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    std::uint64_t skip(std::uint64_t n) override {
        // Each skip is capped by the remaining bytes and by skip_limit_, which starts at the
        // largest uint64_t, so skips are unlimited until limit_skips is called.
        n = std::min({n, remaining(), skip_limit_});
        at_ += n;
        return n;
    }
    std::uint64_t remaining() override { return bytes_.size() - at_; }
    kx::ReadView peek() override {
        return {reinterpret_cast<const std::uint8_t*>(bytes_.data()) + at_, std::min(chunk_, remaining())};
    }
    void limit_skips(std::uint64_t n) { skip_limit_ = n; }

private:
    std::string bytes_;
    std::uint64_t chunk_;
    std::uint64_t at_ = 0;
    std::uint64_t skip_limit_ = ~std::uint64_t{0};
};

}  // namespace

TEST(ZstdDecompressReader, DeliversTheFrameInAnyPieceAndSourceChunkSize) {
    // Contents range from empty to 500,000 bytes, the last 200,000 of which repeat one letter.
    std::string sizes[] = {"", pattern_bytes(1), pattern_bytes(1000), pattern_bytes(300000) + std::string(200000, 'z')};
    for (const std::string& content : sizes)
        for (std::uint64_t chunk : {7ull, 4096ull, 1ull << 30})
            for (std::uint64_t piece : {1ull, 255ull, 256ull, 70000ull}) {
                // A chunk of 1 << 30 hands the whole frame over in one peek, while 7 forces many
                // small peeks.
                ChunkedSource source(compress(content), chunk);
                kx::ZstdDecompressReader reader(&source, content.size());
                EXPECT_EQ(reader.remaining(), content.size());
                EXPECT_EQ(read_pieces(reader, piece), content) << content.size() << " " << chunk << " " << piece;
                EXPECT_EQ(reader.remaining(), 0u);
                char byte;
                // After the end, reads return 0 and peeks are empty.
                EXPECT_EQ(reader.read(&byte, 1), 0u);
                EXPECT_EQ(reader.peek().size, 0u);
            }
}

TEST(ZstdDecompressReader, ReadsAFrameMadeByTheZstdTool) {
    TempDrive drive;
    std::string content = pattern_bytes(150000) + std::string(50000, 'q');
    drive.write("plain", content);
    // The tool writes the file's frame at level 19 to standard output, which is read through the
    // pipe; the path is quoted for the shell.
    std::string command = "zstd -q -19 -c '" + drive.posix("plain") + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string frame;
    char block[4096];
    // Reading stops when fread returns 0 at the end of the output.
    while (std::size_t n = fread(block, 1, sizeof block, pipe.get()))
        frame.append(block, n);
    // An empty frame means the command did not run or produced nothing.
    ASSERT_FALSE(frame.empty());

    ChunkedSource source(frame, 1000);
    kx::ZstdDecompressReader reader(&source, content.size());
    EXPECT_EQ(read_pieces(reader, 4000), content);
}

TEST(ZstdDecompressReader, PeekSkipAndReadShareOnePosition) {
    std::string content = pattern_bytes(20000);
    ChunkedSource source(compress(content), 512);
    kx::ZstdDecompressReader reader(&source, content.size());

    kx::ReadView view = reader.peek();
    ASSERT_GT(view.size, 0u);
    // The first peek is bounded only to at most 1024 bytes, and it must match the start of
    // content.
    ASSERT_LE(view.size, 1024u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data), view.size), content.substr(0, view.size));
    EXPECT_EQ(reader.remaining(), content.size()) << "peeked bytes are still to come";

    std::string head(10, '\0');
    ASSERT_EQ(reader.read(head.data(), 10), 10u);
    EXPECT_EQ(head, content.substr(0, 10));
    EXPECT_EQ(reader.remaining(), content.size() - 10);

    // Position 10 plus 5000 gives 5010, where the next read starts.
    EXPECT_EQ(reader.skip(5000), 5000u);
    EXPECT_EQ(reader.remaining(), content.size() - 5010);
    std::string next(300, '\0');
    ASSERT_EQ(reader.read(next.data(), 300), 300u);
    EXPECT_EQ(next, content.substr(5010, 300));

    // 20000 - 5310 = 14690 bytes are left, and that is what the oversized skip reports.
    EXPECT_EQ(reader.skip(1000000), content.size() - 5310) << "skips what there is";
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(reader.skip(1), 0u);
}

TEST(ZstdDecompressReader, PeekThatEndsTheFrameLeavesOnlyThePeekedBytes) {
    std::string content = pattern_bytes(100);
    ChunkedSource source(compress(content), 4096);
    kx::ZstdDecompressReader reader(&source, 5000);  // announced larger than it is
    ASSERT_EQ(reader.remaining(), 5000u);
    // The single peek decodes all 100 bytes and reaches the end of the frame, so remaining drops
    // from the announced 5000 to 100.
    ASSERT_EQ(reader.peek().size, 100u);
    EXPECT_EQ(reader.remaining(), 100u);
    EXPECT_EQ(read_pieces(reader, 30), content);
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(ZstdDecompressReader, FrameLongerThanAnnouncedNeverWrapsRemaining) {
    std::string content = pattern_bytes(3000);
    ChunkedSource source(compress(content), 4096);
    kx::ZstdDecompressReader reader(&source, 10);
    std::string piece(2000, '\0');
    ASSERT_EQ(reader.read(piece.data(), 2000), 2000u);
    // The size was announced as 10 but 2000 bytes came out: remaining stays at 0 rather than
    // wrapping, and the other 1000 bytes can still be read.
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(read_pieces(reader, 500), content.substr(2000));
}

TEST(ZstdDecompressReader, Failures) {
    std::string content = pattern_bytes(5000);
    std::string frame = compress(content);
    {
        std::string corrupt = frame;
        corrupt[0] ^= 0x55;  // the magic
        ChunkedSource source(corrupt, 4096);
        kx::ZstdDecompressReader reader(&source, content.size());
        std::string out(100, '\0');
        // A bad magic number makes the very first read throw kx::ZstdError.
        EXPECT_THROW(reader.read(out.data(), 100), kx::ZstdError);
        EXPECT_EQ(reader.read(out.data(), 100), 0u) << "finished after the error";
    }
    // The source ends before the frame does: nothing, inside the header, inside the blocks.
    for (std::size_t kept : {std::size_t{0}, std::size_t{3}, frame.size() / 2}) {
        ChunkedSource source(frame.substr(0, kept), 4096);
        kx::ZstdDecompressReader reader(&source, content.size());
        // Zero bytes, three bytes and half the frame all end in kx::ZstdError rather than a short
        // result.
        EXPECT_THROW(read_pieces(reader, 10000), kx::ZstdError) << kept << " bytes of the frame";
        std::string out(100, '\0');
        EXPECT_EQ(reader.read(out.data(), 100), 0u) << "finished after the error";
    }
    {
        ChunkedSource source(frame, 4096);
        // Each skip of the source now advances at most 3 bytes; the test expects
        // kx::ReadFormatError once the reader finds the source moved less than it asked.
        source.limit_skips(3);
        kx::ZstdDecompressReader reader(&source, content.size());
        EXPECT_THROW(read_pieces(reader, 10000), kx::ReadFormatError);
    }
}

TEST(ZstdDecompressReader, ContextCacheKeepsAtMostEightIdle) {
    std::string frame = compress("abc");
    std::vector<std::unique_ptr<ChunkedSource>> sources;
    std::vector<std::unique_ptr<kx::ZstdDecompressReader>> readers;
    for (int i = 0; i < 10; ++i) {
        sources.push_back(std::make_unique<ChunkedSource>(frame, 4096));
        readers.push_back(std::make_unique<kx::ZstdDecompressReader>(sources.back().get(), 3));
        char out[3];
        EXPECT_EQ(readers.back()->read(out, 3), 3u);
    }
    // While all ten readers live, no context is idle, whatever earlier tests left in the cache.
    EXPECT_EQ(kx::zstd_stream_contexts_cached(), 0u);
    readers.clear();
    // Destroying ten readers gives back ten contexts, but the cache keeps only eight.
    EXPECT_EQ(kx::zstd_stream_contexts_cached(), 8u);

    // A reused context starts clean after one that ended in an error.
    std::string corrupt = frame;
    corrupt[0] ^= 1;
    {
        ChunkedSource bad(corrupt, 4096);
        kx::ZstdDecompressReader reader(&bad, 3);
        char out[3];
        // The failing reader's context goes back to the cache when the reader leaves this scope.
        EXPECT_THROW(reader.read(out, 3), kx::ZstdError);
    }
    for (int i = 0; i < 9; ++i) {
        ChunkedSource source(frame, 4096);
        kx::ZstdDecompressReader reader(&source, 3);
        // Nine readers in turn, each destroyed before the next, reuse cached contexts, including
        // the one that failed, and all decode the frame correctly.
        EXPECT_EQ(read_pieces(reader, 2), "abc");
    }
    // Reuse one at a time leaves the count at eight.
    EXPECT_EQ(kx::zstd_stream_contexts_cached(), 8u);
}
