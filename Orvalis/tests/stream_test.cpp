/*
 * Tests the binary stream layer. It covers the io free functions that write and read little-endian
 * scalars, vectors and matrices; the base string form; MemBinaryFileW, which inserts at its
 * position and writes strings as pool indices; StringPool, which interns texts in chunks and
 * serialises them NUL-terminated in first-use order; and StringCollectingFileW, which keeps no
 * bytes but adds the strings written to it to a pool. The test helpers ByteWriter and ByteReader
 * record bytes and count write calls.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "binary_io.h"
#include "indices.h"
#include "mem_binary_file.h"
#include "string_collecting_file.h"
#include "string_pool.h"
#include "vertices.h"
#include "test_streams.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies a kx::vector into a std::vector so that gtest can compare it with Bytes values.
Bytes toBytes(const kx::vector<std::uint8_t>& v) { return Bytes(v.begin(), v.end()); }

TEST(StreamWriteFunctions, WriteLittleEndianBytesInOneCall) {
    // Each case names one write, runs it on a fresh recorder and gives the exact bytes expected.
    struct Case {
        const char* what;
        void (*write)(io::IBinaryFileW&);
        Bytes expected;
    };
    // Static, so the captureless lambdas, which convert to plain function pointers, can still use
    // these arrays.
    static const float vec[4] = {1.0f, -2.0f, 0.5f, 0.0f};
    static const double vecd[4] = {1.0, 2.0, 3.0, 4.0};
    static const float matf[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    static const double matd[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    const Case cases[] = {
        {"u8", [](io::IBinaryFileW& o) { io::writeUInt8(o, 0xAB); }, {0xAB}},
        {"u16", [](io::IBinaryFileW& o) { io::writeUInt16(o, 0x1234); }, {0x34, 0x12}},
        {"u32", [](io::IBinaryFileW& o) { io::writeUInt32(o, 0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
        {"u64", [](io::IBinaryFileW& o) { io::writeUInt64(o, 0x0102030405060708ull); },
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"float 1.0", [](io::IBinaryFileW& o) { io::writeFloat(o, 1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"double -2.0", [](io::IBinaryFileW& o) { io::writeDouble(o, -2.0); }, {0, 0, 0, 0, 0, 0, 0, 0xC0}},
        {"vec2f", [](io::IBinaryFileW& o) { io::writeVec2f(o, vec); }, test::Bytes().f32(1).f32(-2)},
        {"vec3f", [](io::IBinaryFileW& o) { io::writeVec3f(o, vec); }, test::Bytes().f32(1).f32(-2).f32(0.5f)},
        {"vec4f", [](io::IBinaryFileW& o) { io::writeVec4f(o, vec); },
         test::Bytes().f32(1).f32(-2).f32(0.5f).f32(0)},
        {"vec3d", [](io::IBinaryFileW& o) { io::writeVec3d(o, vecd); }, test::Bytes().f64(1).f64(2).f64(3)},
        {"quatd", [](io::IBinaryFileW& o) { io::writeQuatd(o, vecd); },
         test::Bytes().f64(1).f64(2).f64(3).f64(4)},
        {"matrixf", [](io::IBinaryFileW& o) { io::writeMatrixf(o, matf); }, test::Bytes().raw(matf, 64)},
        {"matrixd", [](io::IBinaryFileW& o) { io::writeMatrixd(o, matd); }, test::Bytes().raw(matd, 128)},
    };
    // Each value must go out in a single write call, so a vector or matrix is written as one block
    // rather than one call per component.
    for (const Case& c : cases) {
        test::ByteWriter out;
        c.write(out);
        EXPECT_EQ(out.bytes, c.expected) << c.what;
        EXPECT_EQ(out.writes, 1) << c.what;
    }
}

TEST(StreamReadFunctions, ReadTheWrittenForms) {
    // These are the u8, u16, u32 and float 1.0 bytes from the write test placed end to end;
    // reading them back in order consumes all 1 + 2 + 4 + 4 = 11.
    test::ByteReader in(Bytes{0xAB, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F});
    EXPECT_EQ(io::readUInt8(in), 0xAB);
    EXPECT_EQ(io::readUInt16(in), 0x1234);
    EXPECT_EQ(io::readUInt32(in), 0x12345678u);
    EXPECT_EQ(io::readFloat(in), 1.0f);
    EXPECT_TRUE(in.atEnd());

    // A double followed by 2, 3 and 4 floats, read back as vectors in the same order.
    test::ByteReader vectors(test::Bytes().f64(-0.25).f32(1).f32(2).f32(1).f32(2).f32(3).f32(1).f32(2).f32(3).f32(4));
    EXPECT_EQ(io::readDouble(vectors), -0.25);
    EXPECT_EQ(io::readVec2f(vectors), osg::Vec2f(1, 2));
    EXPECT_EQ(io::readVec3f(vectors), osg::Vec3f(1, 2, 3));
    EXPECT_EQ(io::readVec4f(vectors), osg::Vec4f(1, 2, 3, 4));
}

// In the base form a string is its length followed by its bytes; the empty string reads back as an
// empty C string.
TEST(StreamStrings, BaseFormIsLengthAndBytesAndReadsBack) {
    test::ByteWriter out;
    out.writeString("abc");
    out.writeString("");
    EXPECT_EQ(out.bytes, Bytes(test::Bytes().str("abc").str("")));

    test::ByteReader in(out.bytes);
    EXPECT_STREQ(in.readString(), "abc");
    EXPECT_STREQ(in.readString(), "");
    EXPECT_TRUE(in.atEnd());
}

TEST(MemBinaryFile, WritesInsertAtThePosition) {
    model::MemBinaryFileW file;
    EXPECT_TRUE(file.isOpen());
    EXPECT_STREQ(file.name(), "buffer");
    io::writeUInt8(file, 1);
    io::writeUInt8(file, 4);
    EXPECT_EQ(file.tell(), 2u);
    // Writing after a seek back inserts rather than overwrites: 2 and 3 go between 1 and 4, and
    // the position moves past them to 3.
    file.seek(1);
    const std::uint8_t middle[] = {2, 3};
    EXPECT_EQ(file.write(middle, 2), 2u);
    EXPECT_EQ(file.tell(), 3u);
    EXPECT_EQ(toBytes(file.getBuffer()), (Bytes{1, 2, 3, 4}));
    file.seek(0);
    // At position 0 the two bytes 0x0B and 0x0A go in front, low byte first.
    io::writeUInt16(file, 0x0A0B);
    EXPECT_EQ(toBytes(file.getBuffer()), (Bytes{0x0B, 0x0A, 1, 2, 3, 4}));
}

TEST(MemBinaryFile, WritePastTheEndFillsWithZeros) {
    model::MemBinaryFileW file;
    io::writeUInt8(file, 7);
    // Seeking to 3 in a one-byte buffer and writing there fills positions 1 and 2 with zeros.
    file.seek(3);
    io::writeUInt8(file, 9);
    EXPECT_EQ(toBytes(file.getBuffer()), (Bytes{7, 0, 0, 9}));
}

TEST(MemBinaryFile, StringsAreTableIndicesInFirstUseOrder) {
    model::MemBinaryFileW file;
    // This stream writes each string as a u32 index into its pool, so repeated text reuses its
    // first index, and the cut-off text matches name.
    file.writeString("model::RootNode");
    file.writeString("name");
    file.writeString("model::RootNode");
    // Taken up to the first NUL.
    file.writeString(std::string("name\0tail", 9));
    EXPECT_EQ(toBytes(file.getBuffer()), Bytes(test::Bytes().u32(0).u32(1).u32(0).u32(1)));

    kx::vector<std::uint8_t> table;
    file.getStringPool().serialize(table);
    // The table holds each distinct text followed by NUL, in first-use order: 15 + 1 + 4 + 1 = 21
    // bytes.
    const std::string expected("model::RootNode\0name\0", 21);
    EXPECT_EQ(std::string(table.begin(), table.end()), expected);
}

TEST(StringPool, InternKeepsOneStableCopyPerText) {
    model::StringPool pool;
    const char* a = pool.intern("alpha");
    EXPECT_EQ(pool.intern("alpha"), a);
    // Null is interned as the empty string.
    EXPECT_EQ(pool.intern(nullptr), pool.intern(""));
    EXPECT_EQ(pool.indexOf("alpha"), 0u);
    EXPECT_EQ(pool.indexOf(""), 1u);
    // indexOf adds a text it hasn't seen and returns the new index, so beta gets 2.
    EXPECT_EQ(pool.indexOf("beta"), 2u);
    EXPECT_EQ(pool.size(), 3u);
    // Many more strings force more chunks; earlier copies stay where they were.
    for (int i = 0; i < 2000; ++i)
        pool.intern(("text-" + std::to_string(i)).c_str());
    // The pointer from the first intern still reads alpha after new chunks were added, so stored
    // text never moves.
    EXPECT_GT(pool.chunkCount(), 1u);
    EXPECT_STREQ(a, "alpha");
    EXPECT_EQ(pool.intern("alpha"), a);
    // Indices continue after alpha, the empty string and beta: text-1999 is the 2000th new entry,
    // 3 + 1999 = 2002.
    EXPECT_EQ(pool.indexOf("text-1999"), 2002u);
}

TEST(StringPool, ManyTextsKeepFirstUseOrderAndOneEntryEach) {
    // Texts that share prefixes, differ in one byte or are empty, each asked for again and again.
    std::vector<std::string> texts{"", "a", "ab", "abc", "b", "ba"};
    // Taking i % 7000 makes keys repeat, and every third i adds a '/x' suffix, so plain and
    // suffixed forms of the same key both occur.
    for (int i = 0; i < 20'000; ++i)
        texts.push_back("key" + std::to_string(i % 7'000) + (i % 3 ? "" : "/x"));
    model::StringPool pool;
    // Maps each text to the index it should get, which is the number of distinct texts seen before
    // it.
    std::map<std::string, std::uint32_t> firstUse;
    std::vector<std::string> order;
    // The second round asks for every text again and must get the same indices without adding
    // entries.
    for (int round = 0; round < 2; ++round) {
        for (const std::string& text : texts) {
            const auto [entry, added] = firstUse.emplace(text, std::uint32_t(order.size()));
            if (added)
                order.push_back(text);
            ASSERT_EQ(pool.indexOf(text.c_str()), entry->second) << text;
        }
    }
    EXPECT_EQ(pool.size(), order.size());
    kx::vector<std::uint8_t> table;
    pool.serialize(table);
    std::string expected;
    for (const std::string& text : order)
        expected += text + '\0';
    EXPECT_EQ(std::string(table.begin(), table.end()), expected);
    // Interning a text twice returns the same pointer.
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(pool.intern(order[i].c_str()), pool.intern(order[i].c_str()));
}

TEST(StringCollectingFile, KeepsNoBytesAndAddsTheStringsWrittenToItsPool) {
    model::StringPool pool;
    pool.indexOf("first");
    model::StringCollectingFileW strings(pool);
    // It reports not open, yet it accepts writes.
    EXPECT_FALSE(strings.isOpen());
    strings.writeString("second");
    io::writeUInt16(strings, 7);
    strings.writeString("first");
    strings.writeString("third");
    // tell counts bytes even though none are kept; 14 equals three 4-byte string writes plus the
    // 2-byte u16.
    EXPECT_EQ(strings.tell(), 14u);
    // first was already in the pool at 0, so second and third take 1 and 2.
    EXPECT_EQ(pool.indexOf("second"), 1u);
    EXPECT_EQ(pool.indexOf("third"), 2u);
    EXPECT_EQ(pool.size(), 3u);

    // Bulk records compute nothing for a stream that keeps nothing.
    strings.seek(0);
    model::VertexFormat format;
    format[model::Position0] = 3;
    model::Vertices({1, 2, 3}, 1, format).write(strings);
    model::Indices(model::PrimitiveKind::Triangles, {0, 0, 0}).write(strings);
    // After the seek to 0, the vertex and index writes leave the position at 0, so nothing was
    // counted for them.
    EXPECT_EQ(strings.tell(), 0u);
}

TEST(StringPool, ChunksFillUpToTheirSizeThenANewOneStarts) {
    model::StringPool pool(8);
    pool.intern("abc");   // 4 bytes
    pool.intern("defg");  // 5 bytes: does not fit the 4 left
    pool.intern("hi");    // 3 bytes: fits the second chunk
    EXPECT_EQ(pool.chunkCount(), 2u);
    kx::vector<std::uint8_t> table;
    // serialize joins the chunks in order, with no gap for the unused bytes left in the first
    // chunk.
    pool.serialize(table);
    EXPECT_EQ(std::string(table.begin(), table.end()), std::string("abc\0defg\0hi\0", 12));
}

TEST(StringPool, LongTextGetsAChunkOfItsOwnAndSerialisesInSequence) {
    model::StringPool pool;
    const std::string longText(5000, 'x');
    pool.intern("a");
    // The 5000-byte text gets a chunk of its own, and b then starts a third chunk instead of going
    // back to the first.
    const char* stored = pool.intern(longText.c_str());
    pool.intern("b");
    EXPECT_EQ(std::string(stored), longText);
    EXPECT_EQ(pool.chunkCount(), 3u);
    EXPECT_EQ(pool.indexOf("b"), 2u);

    kx::vector<std::uint8_t> table;
    pool.serialize(table);
    // The table follows first-use order across the three chunks.
    const std::string expected = std::string("a\0", 2) + longText + std::string("\0b\0", 3);
    EXPECT_EQ(std::string(table.begin(), table.end()), expected);
}

TEST(StringPool, ExactlyChunkSizedTextFitsAFreshChunk) {
    model::StringPool pool;
    const std::string text(4095, 'y');
    pool.intern("a");
    // After a, the first chunk has no room for this text, so it starts the second chunk.
    pool.intern(text.c_str());
    pool.intern("b");
    // 4095 + NUL fill a fresh chunk exactly; "b" needs a third.
    EXPECT_EQ(pool.chunkCount(), 3u);
}

}  // namespace
