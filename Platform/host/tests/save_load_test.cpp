/*
 * Checks the chunked save and load streams end to end. ISave nests chunks with
 * BeginChunk/EndChunk, each framed as a 2-byte id and a 4-byte payload length, and the test
 * compares its bytes() with a hand-built stream. ILoad then walks the same bytes with OpenChunk,
 * Read and CloseChunk. Further tests check that closing a chunk skips its unread bytes, and that
 * each damaged stream yields IO_ERROR while the loader stays inside the buffer it was given.
 */
#include "host/save_load.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Copies the id and length in host byte order, so header(0x1010, 4) gives the bytes 10 10 04 00 00
// 00 on a little-endian host, matching what ISave emits.
std::vector<BYTE> header(USHORT id, std::uint32_t length) {
    std::vector<BYTE> out(6);
    std::memcpy(out.data(), &id, 2);
    std::memcpy(out.data() + 2, &length, 4);
    return out;
}

// Takes the left vector by value so it can append to that copy and return it, which lets an
// expected stream be spelled as a chain of pieces.
std::vector<BYTE> operator+(std::vector<BYTE> a, const std::vector<BYTE>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ChunkStreams, NestedChunksReadBackAsWritten) {
    ISave save;
    save.BeginChunk(0x1010);
    const std::int32_t count = 2;
    ULONG written = 0;
    EXPECT_EQ(save.Write(&count, 4, &written), IO_OK);
    EXPECT_EQ(written, 4u);
    save.EndChunk();
    save.BeginChunk(0x2000);
    save.BeginChunk(0x1030);
    save.WriteWString(u"Räder");
    save.EndChunk();
    save.BeginChunk(0x1040);
    save.EndChunk();
    save.EndChunk();
    // Every open chunk was already ended, so one EndChunk too many must be reported rather than
    // ignored.
    EXPECT_EQ(save.EndChunk(), IO_ERROR);
    // The stand-in's framing: id, then payload length, little-endian.
    const std::vector<BYTE> name{'R', 0, 0xe4, 0, 'd', 0, 'e', 0, 'r', 0, 0, 0};
    // Parent 0x2000 has length 2 * 6 + 12 = 24: two 6-byte child headers plus the 12-byte name
    // (five UTF-16 units and a zero terminator). The empty 0x1040 child adds only its header.
    const auto expected = header(0x1010, 4) + std::vector<BYTE>{2, 0, 0, 0} + header(0x2000, 2 * 6 + 12) +
                          header(0x1030, 12) + name + header(0x1040, 0);
    EXPECT_EQ(save.bytes(), expected);

    ILoad load(save.bytes());
    // No chunk is open yet, so the current id reads as 0.
    EXPECT_EQ(load.CurChunkID(), 0);
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    EXPECT_EQ(load.CurChunkID(), 0x1010);
    std::int32_t n = 0;
    ULONG read = 0;
    ASSERT_EQ(load.Read(&n, 4, &read), IO_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(load.CloseChunk(), IO_OK);
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    EXPECT_EQ(load.CurChunkID(), 0x2000);
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    MCHAR* text = nullptr;
    ASSERT_EQ(load.ReadWStringChunk(&text), IO_OK);
    EXPECT_EQ(MSTR(text), u"Räder");
    load.CloseChunk();
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    EXPECT_EQ(load.CurChunkID(), 0x1040);
    // A zero-length chunk reads as an empty string, not as an error.
    ASSERT_EQ(load.ReadWStringChunk(&text), IO_OK);
    EXPECT_EQ(MSTR(text), u"");
    load.CloseChunk();
    // The 0x2000 level has no more children, so OpenChunk reports IO_END. Closing then returns to
    // the top level, where the stream is used up. A further close with nothing open is an error.
    EXPECT_EQ(load.OpenChunk(), IO_END);
    load.CloseChunk();
    EXPECT_EQ(load.OpenChunk(), IO_END);
    EXPECT_EQ(load.CloseChunk(), IO_ERROR);
    EXPECT_EQ(MSTR(text), u"");  // strings live as long as the loader
}

TEST(ChunkStreams, CloseSkipsWhatWasNotRead) {
    // Chunk 1 declares 3 payload bytes but only 1 is read, so CloseChunk must skip the other two
    // for chunk 2's header to be found at offset 9.
    const auto bytes = header(1, 3) + std::vector<BYTE>{9, 9, 9} + header(2, 1) + std::vector<BYTE>{7};
    ILoad load(bytes);
    load.OpenChunk();
    BYTE b = 0;
    // A null count pointer is accepted when the caller does not need the number of bytes read.
    load.Read(&b, 1, nullptr);
    load.CloseChunk();
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    EXPECT_EQ(load.CurChunkID(), 2);
    ASSERT_EQ(load.Read(&b, 1, nullptr), IO_OK);
    EXPECT_EQ(b, 7);
}

// Each damaged stream: open chunks as deep as the stream allows, then read as the step says. Every failure is
// IO_ERROR and nothing is read beyond the bytes (AddressSanitizer watches the exact-size buffer).
struct Damaged {
    const char* name;
    std::vector<BYTE> bytes;
    int skips;  // whole chunks to step over first
    int opens;  // chunks to open before the failing step (each must succeed)
    // What to try once the skips and opens are done; each kind has its own expected failure below.
    enum { Open, Read4, ReadString } step;
};

TEST(ChunkStreams, DamagedDataGivesErrorsNeverReadsPastTheEnd) {
    const std::vector<BYTE> four{1, 2, 3, 4};
    // In "inner chunk longer than its parent" the parent's 10 bytes fit the data exactly, but the
    // inner chunk claims 5 while only 4 remain. In "second chunk cut" the empty first chunk is
    // skipped and the 3 bytes left cannot hold a 6-byte header. "huge length" checks that the
    // bounds test does not wrap.
    const Damaged cases[] = {
        {"header cut after the id", std::vector<BYTE>{0x10, 0x10, 4}, 0, 0, Damaged::Open},
        {"one byte only", std::vector<BYTE>{0x10}, 0, 0, Damaged::Open},
        {"length beyond the data", header(0x1010, 5) + four, 0, 0, Damaged::Open},
        {"huge length", header(0x1010, 0xFFFFFFFF) + four, 0, 0, Damaged::Open},
        {"inner chunk longer than its parent", header(1, 10) + header(2, 5) + four, 0, 1, Damaged::Open},
        {"read past the chunk end", header(1, 2) + std::vector<BYTE>{1, 2} + four, 0, 1, Damaged::Read4},
        {"read from an empty chunk", header(1, 0) + four, 0, 1, Damaged::Read4},
        {"odd string length", header(1, 3) + std::vector<BYTE>{'a', 0, 'b'}, 0, 1, Damaged::ReadString},
        {"second chunk cut", header(1, 0) + std::vector<BYTE>{2, 0, 9}, 1, 0, Damaged::Open},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        // Copy into an exact-size heap block so any over-read is caught.
        std::unique_ptr<BYTE[]> block(new BYTE[c.bytes.size()]);
        std::memcpy(block.get(), c.bytes.data(), c.bytes.size());
        ILoad load(block.get(), c.bytes.size());
        for (int i = 0; i < c.skips; ++i) {
            ASSERT_EQ(load.OpenChunk(), IO_OK);
            load.CloseChunk();
        }
        for (int i = 0; i < c.opens; ++i)
            ASSERT_EQ(load.OpenChunk(), IO_OK);
        // Sentinels show what a failed read touches: the value must stay -1 while the count must
        // be reset from 77 to 0.
        std::int32_t value = -1;
        ULONG read = 77;
        MCHAR* text = nullptr;
        switch (c.step) {
        case Damaged::Open:
            EXPECT_EQ(load.OpenChunk(), IO_ERROR);
            // The damaged level reads as ended: a loader's loop stops.
            EXPECT_EQ(load.OpenChunk(), IO_END);
            break;
        case Damaged::Read4:
            EXPECT_EQ(load.Read(&value, 4, &read), IO_ERROR);
            EXPECT_EQ(value, -1);
            EXPECT_EQ(read, 0u);
            break;
        case Damaged::ReadString:
            EXPECT_EQ(load.ReadWStringChunk(&text), IO_ERROR);
            EXPECT_EQ(text, nullptr);
            break;
        }
    }
}

}  // namespace
