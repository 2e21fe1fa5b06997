/*
 * Checks model::Indices, a primitive kind plus a list of 32-bit indices, and its byte record. The
 * record is a width code, then the count and the kind as u32, then each index at the width the
 * largest one needs: code 0 (one byte) up to 255, code 1 (two bytes) up to 65535, code 2 (four
 * bytes) beyond that. Records are built with test::ByteWriter and test::Bytes and read back
 * through test::ByteReader. Further tests cover long lists and the number of writes, errors on
 * read, and copying.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "indices.h"
#include "kx/exception.h"
#include "test_streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes recordOf(const model::Indices& indices) {
    test::ByteWriter out;
    indices.write(out);
    return out.bytes;
}

TEST(Indices, DefaultIsAnEmptyTriangleList) {
    model::Indices indices;
    EXPECT_EQ(indices.kind, 5u);
    EXPECT_TRUE(indices.indices.empty());
    EXPECT_EQ(recordOf(indices), Bytes(test::Bytes().u8(0).u32(0).u32(5)));
}

TEST(Indices, WidthFollowsTheLargestIndex) {
    // Code 0, then count 3 and kind 5 in little-endian order, then three one-byte indices: 12
    // bytes.
    EXPECT_EQ(recordOf(model::Indices(5, {0, 1, 2})), (Bytes{0, 3, 0, 0, 0, 5, 0, 0, 0, 0, 1, 2}));
    struct Case {
        uint32_t largest;
        uint8_t code;
        size_t indexBytes;
    };
    const Case cases[] = {{255, 0, 1}, {256, 1, 2}, {65535, 1, 2}, {65536, 2, 4}, {0xFFFFFFFF, 2, 4}};
    for (const Case& c : cases) {
        const Bytes record = recordOf(model::Indices(1, {c.largest, 7}));
        // The header is 1+4+4 = 9 bytes, then two indices; a largest index of 256 gives 9+2*2 =
        // 13.
        ASSERT_EQ(record.size(), 9 + 2 * c.indexBytes) << c.largest;
        EXPECT_EQ(record[0], c.code) << c.largest;
        EXPECT_EQ(record[5], 1u) << c.largest;  // kind
    }
    EXPECT_EQ(recordOf(model::Indices(5, {258, 1})), Bytes(test::Bytes().u8(1).u32(2).u32(5).u16(258).u16(1)));
    EXPECT_EQ(recordOf(model::Indices(5, {70000, 1})), Bytes(test::Bytes().u8(2).u32(2).u32(5).u32(70000).u32(1)));
}

TEST(Indices, ReadReplacesKindAndIndicesAtEveryWidth) {
    const kx::vector<uint32_t> lists[] = {{0, 1, 2}, {300, 2, 65535}, {70000, 0, 4}, {}};
    for (const auto& list : lists) {
        test::ByteReader in(recordOf(model::Indices(6, list)));
        // Starts from another kind and seven indices, so read must replace both rather than
        // append.
        model::Indices read(1, {9, 9, 9, 9, 9, 9, 9});
        read.read(in);
        // atEnd shows that read consumed the whole record, including the header of the empty list.
        EXPECT_TRUE(in.atEnd());
        EXPECT_EQ(read.kind, 6u);
        EXPECT_EQ(read.indices, list);
    }
}

// Lists longer than a written block: the width must follow an index wherever it stands, and the narrow
// forms go out a block per write, not an index per write.
TEST(Indices, LongListsAtEveryWidth) {
    struct Case {
        std::size_t count, at;  // the one largest index stands at `at`
        uint32_t largest;
        uint8_t code;
    };
    // Positions 4095 and 4096 sit on either side of the 4096-index block assumed by the write
    // bound below, and 10000 is the last slot.
    const Case cases[] = {{10001, 10000, 255, 0},  {10001, 9000, 256, 1},   {10001, 4096, 65535, 1},
                          {10001, 4095, 65536, 2}, {10001, 10000, 70000, 2}, {4096, 4095, 300, 1}};
    for (const Case& c : cases) {
        kx::vector<uint32_t> list(c.count);
        for (std::size_t i = 0; i < c.count; ++i)
            list[i] = uint32_t(i * 31 % 200);
        list[c.at] = c.largest;

        test::Bytes expected;
        expected.u8(c.code).u32(uint32_t(c.count)).u32(4);
        for (uint32_t index : list)
            c.code == 0 ? expected.u8(uint8_t(index)) : c.code == 1 ? expected.u16(uint16_t(index)) : expected.u32(index);
        test::ByteWriter out;
        model::Indices(4, list).write(out);
        EXPECT_EQ(out.bytes, Bytes(expected)) << c.largest << " at " << c.at;
        // Three header writes plus one per 4096-index block, plus one: 10001 indices allow at most
        // 3+2+1 = 6 writes.
        EXPECT_LE(out.writes, 3 + int(c.count / 4096) + 1) << c.largest << " at " << c.at;

        test::ByteReader in(out.bytes);
        model::Indices read;
        read.read(in);
        EXPECT_EQ(read.indices, list);
    }
}

TEST(Indices, EmptyThirtyTwoBitRecordAndUnknownCodeThrow) {
    test::ByteReader empty32(test::Bytes().u8(2).u32(0).u32(5));
    model::Indices indices;
    try {
        indices.read(empty32);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        // Reading a four-byte-width record with count 0 throws std::out_of_range with this
        // message.
        EXPECT_STREQ(e.what(), "Call front() on empty vector.");
    }

    test::ByteReader unknown(test::Bytes().u8(3).u32(1).u32(5).u8(0));
    // Width code 3 lies outside 0 to 2 and throws kx::ExtException.
    EXPECT_THROW(indices.read(unknown), kx::ExtException);
}

TEST(Indices, CopiesAreIndependent) {
    model::Indices a(1, {1, 2});
    // Copy construction makes its own list: b keeps 2 indices after a grows.
    model::Indices b = a;
    a.indices.push_back(3);
    EXPECT_EQ(b.indices.size(), 2u);
    b = a;
    EXPECT_EQ(b.indices.size(), 3u);
    EXPECT_EQ(b.kind, 1u);
    // Self-assignment keeps the contents.
    b = b;
    EXPECT_EQ(b.indices.size(), 3u);
}

}  // namespace
