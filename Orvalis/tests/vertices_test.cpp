/*
 * Tests the vertex set: semantic names, the binary record (vertex count, floats per vertex, then
 * the floats interleaved vertex by vertex), validity checks, format round trips, lookup,
 * extraction, per-attribute resizing and appending. Sets are built through test::vertices and
 * test::format, and the bytes captured by test::ByteWriter are compared with a test::Bytes
 * expectation.
 */
#include <gtest/gtest.h>

#include "kx/exception.h"
#include "test_meshes.h"
#include "test_streams.h"
#include "vertices.h"

namespace {

using model::Normal0;
using model::Position0;
using model::TexCoord0;
using model::Vertices;
using test::floats;

TEST(VertexSemantic, Names) {
    // The expected names put TEXCOORD0 to TEXCOORD15 at ids 4 to 19, COLOR0 at 20, POSITION1 at 22
    // and BINORMAL1 at 25, while 27 has no name and gives the fallback text.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "POSITION0"},   {3, "BINORMAL0"}, {4, "TEXCOORD0"},  {19, "TEXCOORD15"}, {20, "COLOR0"},
        {22, "POSITION1"},  {25, "BINORMAL1"}, {26, "COLOR2"},  {27, "UnknownSemantic"},
    };
    for (const auto& [id, name] : cases)
        EXPECT_STREQ(model::getSemanticName(id), name) << id;
}

TEST(Vertices, RecordInterleavesVertexByVertex) {
    // Normal0 is passed first, yet the expected rows hold the Position0 floats first, so the
    // record follows the set's own attribute order. With a stride of 7 (4 + 3), vertex 0 is
    // 1,2,3,0 then 0,0,1, and vertex 1 is 4,5,6,1 then 0,1,0.
    const Vertices v = test::vertices({{Normal0, 3, {0, 0, 1, 0, 1, 0}}, {Position0, 4, {1, 2, 3, 0, 4, 5, 6, 1}}});
    test::ByteWriter out;
    v.write(out);
    test::Bytes expected;
    expected.u32(2).u32(7);
    for (float f : {1, 2, 3, 0, 0, 0, 1, 4, 5, 6, 1, 0, 1, 0})
        expected.f32(f);
    EXPECT_EQ(out.bytes, std::vector<uint8_t>(expected));
    EXPECT_EQ(out.writes, 3);  // count, size, then the floats in one write
}

TEST(Vertices, LargeRecordsAreTheInterleavedFloats) {
    // More vertices than one write block holds, a count that leaves a partial block, and attributes of
    // every size the rows are gathered by.
    const uint32_t count = 10'001;
    // The strides are the sums of the attribute sizes: 3 + 4 = 7 and 1 + 2 + 6 = 9, so the buffers
    // hold 70,007 and 90,009 floats.
    const std::pair<Vertices, uint32_t> layouts[] = {
        {test::vertices({{Normal0, 3, {}}, {Position0, 4, {}}}), 7},
        {test::vertices({{Position0, 1, {}}, {TexCoord0, 2, {}}, {TexCoord0 + 1, 6, {}}}), 9},
    };
    for (auto [v, stride] : layouts) {
        kx::vector<float> interleaved(count * stride);
        for (size_t i = 0; i < interleaved.size(); ++i)
            interleaved[i] = float(i);
        // Each float holds its own index, so a misplaced float would show; setData followed by
        // write must give the sequence back unchanged.
        v.setData(interleaved, count);
        test::ByteWriter out;
        v.write(out);
        test::Bytes expected;
        expected.u32(count).u32(stride);
        for (float f : interleaved)
            expected.f32(f);
        EXPECT_EQ(out.bytes, std::vector<uint8_t>(expected)) << stride;
    }
}

TEST(Vertices, EmptySetWritesZeroCounts) {
    test::ByteWriter out;
    Vertices().write(out);
    EXPECT_EQ(out.bytes, std::vector<uint8_t>(test::Bytes().u32(0).u32(0)));
}

TEST(Vertices, InvalidDataIsNotWritten) {
    // Seven floats are not a whole number of three-float vertices, so write throws before any byte
    // reaches the writer.
    const Vertices v = test::vertices({{Position0, 3, {1, 2, 3, 4, 5, 6, 7}}});
    EXPECT_FALSE(v.isValid());
    test::ByteWriter out;
    try {
        v.write(out);
        FAIL();
    } catch (const kx::ExtException& e) {
        EXPECT_STREQ(e.what(), "Vertex data is invalid.");
    }
    EXPECT_TRUE(out.bytes.empty());
}

TEST(Vertices, FormatRoundTripAndCounts) {
    const model::VertexFormat f = test::format({{Position0, 4}, {TexCoord0 + 1, 2}});
    // Six floats per vertex (4 + 2) over twelve floats gives two vertices; the TexCoord0 + 1 row
    // is the fifth and sixth float of each vertex.
    const Vertices v({1, 2, 3, 0, 0.5f, 0.25f, 4, 5, 6, 1, 0.75f, 1}, 2, f);
    EXPECT_EQ(v.getVertexCount(), 2u);
    EXPECT_EQ(v.getVertexSize(), 6u);
    EXPECT_EQ(floats(v.getAttribute(TexCoord0 + 1).data), (std::vector<float>{0.5f, 0.25f, 0.75f, 1}));
    EXPECT_EQ(floats(v.getInterleaved()), (std::vector<float>{1, 2, 3, 0, 0.5f, 0.25f, 4, 5, 6, 1, 0.75f, 1}));
    model::VertexFormat back;
    EXPECT_TRUE(v.getFormat(back).equals(f));
    EXPECT_TRUE(v.hasFormat(f));

    // A format alone gives one empty attribute per entry, hence a size of 2 and no vertices.
    Vertices fromFormat(f);
    EXPECT_EQ(fromFormat.size(), 2u);
    EXPECT_EQ(fromFormat.getVertexCount(), 0u);
}

TEST(Vertices, HasFormatNeedsExactlyTheListedAttributes) {
    // A missing, resized or extra attribute each makes hasFormat fail.
    const Vertices v = test::vertices({{Position0, 4, {}}, {Normal0, 3, {}}});
    EXPECT_TRUE(v.hasFormat(test::format({{Position0, 4}, {Normal0, 3}})));
    EXPECT_FALSE(v.hasFormat(test::format({{Position0, 4}})));
    EXPECT_FALSE(v.hasFormat(test::format({{Position0, 3}, {Normal0, 3}})));
    EXPECT_FALSE(v.hasFormat(test::format({{Position0, 4}, {Normal0, 3}, {TexCoord0, 2}})));
}

TEST(Vertices, GetAttributeOfAnAbsentSemanticThrows) {
    Vertices v = test::vertices({{Position0, 3, {}}});
    // An absent semantic gives null from findAttribute but a throw naming it from getAttribute;
    // the final size check shows that neither lookup adds an attribute.
    EXPECT_EQ(v.findAttribute(Normal0), nullptr);
    try {
        v.getAttribute(model::Tangent1);
        FAIL();
    } catch (const kx::ExtException& e) {
        EXPECT_STREQ(e.what(), "Vertices don't have TANGENT1 attribute.");
    }
    EXPECT_EQ(v.size(), 1u);
}

TEST(Vertices, GetFormatRejectsUnknownSemantics) {
    const Vertices v = test::vertices({{27, 1, {0}}});
    model::VertexFormat f;
    EXPECT_THROW(v.getFormat(f), std::out_of_range);
}

TEST(Vertices, ShortDataThrowsOnInterleaving) {
    // Position0 holds two vertices but Normal0 only one, so interleaving runs past Normal0's data.
    const Vertices v = test::vertices({{Position0, 3, {1, 2, 3, 4, 5, 6}}, {Normal0, 3, {0, 0, 1}}});
    EXPECT_THROW(v.getInterleaved(), std::out_of_range);
    Vertices target = test::vertices({{Position0, 3, {}}});
    // Two three-float vertices need six floats and only four are given; with a count of zero
    // nothing is taken.
    EXPECT_THROW(target.setData({1, 2, 3, 4}, 2), std::out_of_range);
    target.setData({1, 2, 3}, 0);
    EXPECT_TRUE(target.getAttribute(Position0).data.empty());
}

TEST(Vertices, ExtractKeepsOnlyTheListedAttributes) {
    const Vertices v = test::vertices(
        {{Position0, 4, {1, 2, 3, 0}}, {Normal0, 3, {0, 0, 1}}, {TexCoord0, 2, {0.5f, 0.5f}}});
    // A size that differs (TexCoord0 at 3) or a semantic the set lacks (Color0) gives no value,
    // while an empty format gives an empty set.
    auto kept = v.extract(test::format({{Position0, 4}, {TexCoord0, 2}}));
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->size(), 2u);
    EXPECT_EQ(floats(kept->getAttribute(TexCoord0).data), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_FALSE(v.extract(test::format({{Position0, 4}, {TexCoord0, 3}})).has_value());
    EXPECT_FALSE(v.extract(test::format({{model::Color0, 4}})).has_value());

    auto none = v.extract(model::VertexFormat());
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

TEST(VertexAttribute, SetSizePadsOrCuts) {
    model::VertexAttribute a;
    a.size = 3;
    a.data = {1, 2, 3, 4, 5, 6};
    // Going from 3 to 4 appends a 0 to each vertex, and going back to 3 drops each vertex's last
    // float.
    a.setSize(4);
    EXPECT_EQ(floats(a.data), (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0}));
    a.data = {1, 2, 3, 1, 4, 5, 6, 2};
    a.setSize(3);
    EXPECT_EQ(floats(a.data), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    a.setSize(3);
    EXPECT_EQ(a.data.size(), 6u);
    a.setSize(0);
    EXPECT_EQ(a.size, 0u);
    EXPECT_TRUE(a.data.empty());
}

TEST(Vertices, SizeZeroAttributeNeitherCountsNorDivides) {
    // With a size-0 Position0 the expected count is 0, even though Normal0 holds one vertex.
    Vertices v = test::vertices({{Position0, 0, {}}, {Normal0, 3, {0, 0, 1}}});
    EXPECT_EQ(v.getVertexCount(), 0u);
    EXPECT_TRUE(v.isValid());
    EXPECT_TRUE(v.getInterleaved().empty());
}

TEST(Vertices, AppendNeedsTheSameAttributeSet) {
    Vertices a = test::vertices({{Position0, 3, {1, 2, 3}}, {Normal0, 3, {0, 0, 1}}});
    const Vertices b = a;
    EXPECT_TRUE(a.append(b));
    EXPECT_EQ(a.getVertexCount(), 2u);

    const Vertices before = a;
    const Vertices otherSize = test::vertices({{Position0, 4, {1, 2, 3, 0}}, {Normal0, 3, {0, 0, 1}}});
    const Vertices otherSemantic = test::vertices({{Position0, 3, {1, 2, 3}}, {model::Tangent0, 3, {0, 0, 1}}});
    const Vertices fewer = test::vertices({{Position0, 3, {1, 2, 3}}});
    // Each mismatch must make append fail and leave the data as it was.
    for (const Vertices* other : {&otherSize, &otherSemantic, &fewer}) {
        EXPECT_FALSE(a.append(*other));
        EXPECT_EQ(floats(a.getInterleaved()), floats(before.getInterleaved()));
    }
    Vertices empty;
    EXPECT_TRUE(empty.append(Vertices()));
}

}  // namespace
