/*
 * Tests a reader that inflates raw deflate data pulled from another Reader. deflate_raw builds the
 * packed bytes with zlib, and PiecewiseSource or kx::BufferReader hands them out. Inflater wraps a
 * kx::ZlibInflateReader whose z_stream is initialised for raw deflate right after the reader is
 * built. The tests check that peek, skip, read and remaining all move one position, that the
 * announced size gives way to the real end of the stream, and which exceptions corrupt data and
 * short skips raise.
 */
#include <zlib.h>

#include <cstring>

#include "kxvfs/read_error.h"
#include "kxvfs/zlib_inflate_reader.h"
#include "support.h"

namespace {

// Raw deflate data of `text` (no zlib header), as zip members hold it.
std::string deflate_raw(const std::string& text, int level = 6) {
    z_stream stream{};
    // Negative window bits (-15) make zlib write raw deflate with no header or checksum; 8 is the
    // memory level and level 6 the default compression.
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is an upper bound on the packed size, so one deflate call with Z_FINISH
    // finishes into this buffer, which is then cut to total_out.
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

kx::BufferPtr buffer_of(const std::string& bytes) {
    kx::BufferPtr out = kx::MemBuffer::create(bytes.size());
    // Empty input copies nothing, so memcpy is never called for a zero-size buffer.
    if (!bytes.empty())
        std::memcpy(out->data(), bytes.data(), bytes.size());
    return out;
}

// Offers its bytes in peeks of at most `piece` bytes, so the inflater must ask again and again.
class PiecewiseSource final : public kx::Reader {
public:
    PiecewiseSource(std::string bytes, std::uint64_t piece, std::uint64_t skip_shortfall = 0)
        : bytes_(std::move(bytes)), piece_(piece), shortfall_(skip_shortfall) {}
    std::uint64_t read(void* destination, std::uint64_t n) override {
        std::uint64_t k = std::min(n, remaining());
        std::memcpy(destination, bytes_.data() + position_, k);
        position_ += k;
        return k;
    }
    std::uint64_t skip(std::uint64_t n) override {
        std::uint64_t k = std::min(n, remaining());
        // Each skip falls short by shortfall_ bytes: with a shortfall of 1, skip(64) over 100
        // remaining bytes advances and reports 63, and skip(1) reports 0.
        k = k > shortfall_ ? k - shortfall_ : 0;
        position_ += k;
        return k;
    }
    std::uint64_t remaining() override { return bytes_.size() - position_; }
    kx::ReadView peek() override {
        // A peek shows at most piece_ bytes from the current position without advancing it; only
        // read and skip move position_.
        return {reinterpret_cast<const std::uint8_t*>(bytes_.data()) + position_, std::min(piece_, remaining())};
    }
    std::uint64_t position() const { return position_; }

private:
    std::string bytes_;
    std::uint64_t piece_;
    std::uint64_t shortfall_;
    std::uint64_t position_ = 0;
};

// A reader whose stream is set up for raw deflate, as the zip driver does it.
struct Inflater {
    // The reader is built first and its z_stream set up afterwards for raw deflate (-15); the last
    // test shows that a reader whose stream was never initialised throws on its first read.
    Inflater(kx::Reader* source, std::uint64_t expected) : reader(source, expected) {
        EXPECT_EQ(inflateInit2(&reader.stream(), -15), Z_OK);
    }
    kx::ZlibInflateReader reader;
};

std::string text_of(int lines) {
    std::string out;
    for (int i = 0; i < lines; ++i)
        out += "line " + std::to_string(i * 2654435761u % 100003) + "\n";
    return out;
}

}  // namespace

TEST(ZlibInflateReader, InflatesInPiecesOfAnySizeFromAnySource) {
    const std::string text = text_of(20000);
    const std::string packed = deflate_raw(text);
    // Source pieces from 1 byte to 1 MiB are crossed with read pieces around the 256 boundary and
    // larger; only the case with both at 1 byte is left out.
    for (std::uint64_t source_piece : {1ull, 7ull, 1024ull, 1ull << 20}) {
        for (std::uint64_t piece : {1ull, 100ull, 255ull, 256ull, 5000ull, 1ull << 20}) {
            SCOPED_TRACE(testing::Message() << source_piece << " " << piece);
            if (source_piece == 1 && piece == 1)
                continue;
            PiecewiseSource source(packed, source_piece);
            Inflater inflater(&source, text.size());
            // Before anything is inflated, remaining reports the size passed to the constructor.
            EXPECT_EQ(inflater.reader.remaining(), text.size());
            EXPECT_EQ(read_pieces(inflater.reader, piece), text);
            EXPECT_EQ(inflater.reader.remaining(), 0u);
            // The whole packed stream must be taken from the source, not just enough to fill the
            // reads.
            EXPECT_EQ(source.position(), packed.size());
            EXPECT_STREQ(inflater.reader.name(), "");
        }
    }
}

TEST(ZlibInflateReader, PeekSkipAndRemainingAgreeWithReads) {
    const std::string text = text_of(3000);
    kx::BufferReader source(buffer_of(deflate_raw(text)));
    Inflater inflater(&source, text.size());
    kx::ZlibInflateReader& reader = inflater.reader;

    kx::ReadView view = reader.peek();
    // The first peek is expected to offer 1024 inflated bytes.
    ASSERT_EQ(view.size, 1024u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data), 10), text.substr(0, 10));
    EXPECT_EQ(reader.remaining(), text.size());  // peeked bytes are not produced yet
    // The skip is served from the 1024 peeked bytes, so it ends at position 1000.
    EXPECT_EQ(reader.skip(1000), 1000u);
    EXPECT_EQ(reader.remaining(), text.size() - 1000);
    char part[50];
    EXPECT_EQ(reader.read(part, sizeof part), sizeof part);  // 24 from the peek buffer, the rest inflated
    EXPECT_EQ(std::string(part, sizeof part), text.substr(1000, 50));
    // After the read the position is 1050, so this skip ends at 11050 and the next five bytes are
    // text[11050, 11055).
    EXPECT_EQ(reader.skip(10000), 10000u);
    EXPECT_EQ(reader.read(part, 5), 5u);
    EXPECT_EQ(std::string(part, 5), text.substr(11050, 5));
    // A skip past the end skips only what is left, text.size() - 11055 bytes, and reports that
    // count.
    EXPECT_EQ(reader.skip(text.size()), text.size() - 11055);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(reader.read(part, sizeof part), 0u);
    EXPECT_EQ(reader.peek().size, 0u);
}

TEST(ZlibInflateReader, APeekThatEndsTheStreamLeavesOnlyItsBytes) {
    const std::string text = "short content";
    kx::BufferReader source(buffer_of(deflate_raw(text)));
    Inflater inflater(&source, 1000);  // announced wrongly: the end of the stream corrects it
    kx::ZlibInflateReader& reader = inflater.reader;
    kx::ReadView view = reader.peek();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data), view.size), text);
    // The peek reached the end of the deflate stream, so remaining now counts only the 13 peeked
    // bytes instead of the announced 1000.
    EXPECT_EQ(reader.remaining(), text.size());
    char out[64];
    EXPECT_EQ(reader.read(out, 5), 5u);
    EXPECT_EQ(reader.remaining(), text.size() - 5);
    // Only the 8 bytes left are returned, although 64 were asked for.
    EXPECT_EQ(reader.read(out, sizeof out), text.size() - 5);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_EQ(reader.read(out, sizeof out), 0u);
}

TEST(ZlibInflateReader, StreamEndsAtItsFinalBlockOrWhenTheSourceRunsOut) {
    const std::string text = text_of(5000);
    const std::string packed = deflate_raw(text);
    struct Case {
        const char* what;
        std::string source;
        std::uint64_t announced;
        std::string content;
    } cases[] = {
        // Bytes after the final block are never inflated.
        {"trailing bytes", packed + std::string(5000, '\xFF'), text.size(), text},
        // A stream announced smaller than it is: remaining never wraps around.
        {"announced too small", packed, 10, text},
        // A source that ends early ends the stream with what it gave.
        {"cut source", packed.substr(0, packed.size() / 2), text.size(), ""},
        {"empty source", "", text.size(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case offers its source in peeks of 4096 bytes and is read in pieces of 3000.
        PiecewiseSource source(c.source, 4096);
        Inflater inflater(&source, c.announced);
        std::string got = read_pieces(inflater.reader, 3000);
        // An empty expected content means the length is not fixed: whatever came out must be a
        // prefix of the text, which for the empty source is the empty string.
        if (c.content.empty())
            EXPECT_EQ(got, text.substr(0, got.size()));
        else
            EXPECT_EQ(got, c.content);
        // Whatever ended the stream, the reader then reports nothing left, and reads and skips
        // return 0.
        EXPECT_EQ(inflater.reader.remaining(), 0u);
        char out[8];
        EXPECT_EQ(inflater.reader.read(out, sizeof out), 0u);
        EXPECT_EQ(inflater.reader.skip(100), 0u);
    }
}

TEST(ZlibInflateReader, CorruptDataAndSourcesThatCannotSkipThrow) {
    const std::string text = text_of(5000);
    std::string packed = deflate_raw(text);
    char out[4096];
    {
        std::string corrupt = packed;
        corrupt[0] = '\xFF';  // a block of the reserved type
        PiecewiseSource source(corrupt, 4096);
        Inflater inflater(&source, text.size());
        try {
            inflater.reader.read(out, sizeof out);
            ADD_FAILURE() << "no exception";
        } catch (const kx::ZlibError& error) {
            // kx::ZlibError carries zlib's return code and zlib's own message text.
            EXPECT_EQ(error.code(), Z_DATA_ERROR);
            EXPECT_STREQ(error.what(), "invalid block type");
        }
    }
    {
        // Peeks of 64 bytes and skips that each fall one byte short: the test expects the reader
        // to find that the source advanced less than asked and throw kx::ReadFormatError.
        PiecewiseSource source(packed, 64, 1);
        Inflater inflater(&source, text.size());
        try {
            inflater.reader.read(out, sizeof out);
            ADD_FAILURE() << "no exception";
        } catch (const kx::ReadFormatError& error) {
            EXPECT_STREQ(error.what(), "Not enough input data");
        }
    }
    {
        // A stream that was never set up cannot inflate.
        kx::BufferReader source(buffer_of(packed));
        kx::ZlibInflateReader reader(&source, text.size());
        EXPECT_THROW(reader.read(out, sizeof out), kx::ZlibError);
    }
}
