/*
 * Tests MeshCreator, computeTangentFrames and ExportVertex::setNormal. A MeshCreator takes
 * ExportVertex records through setVertex into per-semantic arrays, sized from a VertexFormat and a
 * vertex count. It then either interleaves them with fillVertexBuffer or hands them over as
 * model::Vertices through takeVertices. Both paths check every array's length and throw a
 * kx::ExtException that names the broken array. Accessors such as positions() and tangents()
 * expose those arrays, so tests can write values the creator does not compute or shorten an array
 * on purpose. computeTangentFrames writes a unit tangent and binormal per vertex from positions,
 * normals, texture coordinates and triangle indices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "kx/exception.h"
#include "meshes/mesh_creator.h"
#include "meshes/tangent_frames.h"

namespace {

using model::VertexSemantic;

// Sets the float count of each listed semantic on a default-constructed format.
model::VertexFormat makeFormat(std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> counts) {
    model::VertexFormat format;
    for (const auto& [semantic, count] : counts)
        format[semantic] = count;
    return format;
}

ExportVertex corner(float x, float y, float z) {
    ExportVertex v;
    v.position.set(x, y, z);
    return v;
}

// Runs the records through a creator of matching count and returns the interleaved buffer as a
// std::vector, so EXPECT_EQ can compare it.
std::vector<float> fill(const model::VertexFormat& format, const std::vector<ExportVertex>& records) {
    MeshCreator creator(format, std::uint32_t(records.size()));
    for (std::uint32_t i = 0; i < records.size(); ++i)
        creator.setVertex(i, records[i]);
    kx::vector<float> out;
    creator.fillVertexBuffer(out);
    return {out.begin(), out.end()};
}

// Passes only when call throws kx::ExtException with exactly this message. A normal return records
// a failure, and any other exception type escapes the catch.
void expectExtException(const std::function<void()>& call, const char* message) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const kx::ExtException& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

TEST(ExportVertexTest, SetNormalMakesUnitLengthExceptZero) {
    ExportVertex v;
    // The zero vector stays zero instead of being divided by its zero length.
    v.setNormal(0, 0, 0);
    EXPECT_EQ(v.normal, osg::Vec3f(0, 0, 0));
    // (0,3,4) has length 5, which gives (0, 0.6, 0.8).
    v.setNormal(0, 3, 4);
    EXPECT_FLOAT_EQ(v.normal.y(), 0.6f);
    EXPECT_FLOAT_EQ(v.normal.z(), 0.8f);
    EXPECT_EQ(v.normal.x(), 0.0f);
}

TEST(MeshCreatorTest, InterleavesTheFormatsSemanticsInOrder) {
    // With only a three-float position, the buffer is the positions back to back.
    EXPECT_EQ(fill(makeFormat({{VertexSemantic::Position0, 3}}), {corner(1, 2, 3), corner(4, 5, 6), corner(7, 8, 9)}),
              (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    ExportVertex v = corner(1, 2, 3);
    v.setNormal(0, 0, 2);
    v.texCoords = {{0.25f, 0.5f}, {0.75f, 1.0f}};
    v.morphPosition.set(9, 9, 9);  // no room in the format: dropped
    const auto format = makeFormat({{VertexSemantic::Position0, 4},
                                    {VertexSemantic::Normal0, 3},
                                    {VertexSemantic::TexCoord0, 2},
                                    {VertexSemantic::TexCoord0 + 1, 2},
                                    {VertexSemantic::Tangent0, 3}});
    // Trace: position 1,2,3 plus a fourth float of 0, with no bone indices set. Then normal 0,0,1,
    // scaled from (0,0,2), and Tangent0's three zeros, since nothing computes tangents here. Last
    // come the two sets. Tangent0 lands before the sets although it is listed after them, so the
    // layout follows the semantics, not the listing.
    EXPECT_EQ(fill(format, {v}), (std::vector<float>{1, 2, 3, 0, 0, 0, 1, 0, 0, 0, 0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST(MeshCreatorTest, BoneIndexWordEndsThePositionBitForBit) {
    ExportVertex v = corner(1, 2, 3);
    v.boneIndices = {1, 2, 3, 0xFF};
    v.boneWeights = {0.5f, 0.25f, 0.125f, 0.125f};
    // The four-float position's last float carries the bone index word, and Color1 carries the
    // four weights.
    const auto out = fill(makeFormat({{VertexSemantic::Position0, 4}, {VertexSemantic::Color1, 4}}), {v});
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 3), (std::vector<float>{1, 2, 3}));
    std::uint8_t bytes[4];
    // memcpy reads the word's bytes without converting the float, so the indices show up as the
    // bytes 1, 2, 3, 0xFF in order.
    std::memcpy(bytes, &out[3], 4);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{1, 2, 3, 0xFF}));
    EXPECT_EQ(std::vector<float>(out.begin() + 4, out.end()), (std::vector<float>{0.5f, 0.25f, 0.125f, 0.125f}));
}

TEST(MeshCreatorTest, RefusesWhatTheFormatCannotHold) {
    ExportVertex withSet = corner(0, 0, 0);
    withSet.texCoords = {{0.5f, 0.5f}};
    // A vertex with a texture set is refused when the format has no texture channel.
    expectExtException([&] { fill(makeFormat({{VertexSemantic::Position0, 3}}), {withSet}); },
                       "Empty texture channel.");
    // A three-float channel is refused for the two-float set as well.
    const auto threeFloatSet = makeFormat({{VertexSemantic::Position0, 3}, {VertexSemantic::TexCoord0, 3}});
    expectExtException([&] { fill(threeFloatSet, {withSet}); }, "Empty texture channel.");
    // Sets past the thirteen arrays have nowhere to go, whatever the format says.
    ExportVertex tooManySets = corner(0, 0, 0);
    tooManySets.texCoords.resize(14);
    model::VertexFormat everySet = makeFormat({{VertexSemantic::Position0, 3}});
    for (std::uint32_t k = 0; k <= 15; ++k)
        everySet[VertexSemantic::TexCoord0 + k] = 2;
    // The throw comes from setVertex itself, before any buffer is filled.
    expectExtException([&] { MeshCreator(everySet, 1).setVertex(0, tooManySets); }, "Empty texture channel.");

    const auto withColors = makeFormat({{VertexSemantic::Position0, 3}, {VertexSemantic::Color0, 4}});
    // A vertex from corner sets no color, so filling a format that asks for Color0 reports the
    // color array as broken.
    expectExtException([&] { fill(withColors, {corner(0, 0, 0)}); }, "Broken color array.");
}

TEST(MeshCreatorTest, ArraysResizedBehindItsBackAreNamed) {
    // The format holds every array that the cases below shorten, so each accessor has a sized
    // array to pop from.
    const auto format = makeFormat({{VertexSemantic::Position0, 3},
                                    {VertexSemantic::Normal0, 3},
                                    {VertexSemantic::Tangent0, 3},
                                    {VertexSemantic::Binormal0, 3},
                                    {VertexSemantic::TexCoord0 + 2, 2},
                                    {VertexSemantic::Tangent1, 3},
                                    {VertexSemantic::Binormal1, 3}});
    struct Case {
        kx::vector<float>& (*array)(MeshCreator&);
        const char* message;
    };
    const Case cases[] = {
        {[](MeshCreator& c) -> kx::vector<float>& { return c.positions(); }, "Broken vertices array."},
        {[](MeshCreator& c) -> kx::vector<float>& { return c.normals(); }, "Broken normals array."},
        {[](MeshCreator& c) -> kx::vector<float>& { return c.tangents(); }, "Broken tangent array."},
        {[](MeshCreator& c) -> kx::vector<float>& { return c.binormals(); }, "Broken binormal array."},
        {[](MeshCreator& c) -> kx::vector<float>& { return c.damageTangents(); }, "Broken damage tangent array."},
        {[](MeshCreator& c) -> kx::vector<float>& { return c.damageBinormals(); }, "Broken damage binormal array."},
        {[](MeshCreator& c) -> kx::vector<float>& { return c.textures(2); }, "Broken texture array."},
    };
    for (const Case& c : cases) {
        // A fresh two-vertex creator for each case. Its arrays are already sized at construction,
        // since no setVertex runs before one float is removed.
        MeshCreator creator(format, 2);
        c.array(creator).pop_back();
        kx::vector<float> out;
        // With one float gone, that array's length no longer fits two vertices, and
        // fillVertexBuffer names the array in its message.
        expectExtException([&] { creator.fillVertexBuffer(out); }, c.message);
    }
    // A creator for zero vertices fills nothing and throws nothing.
    MeshCreator empty(format, 0);
    kx::vector<float> out;
    empty.fillVertexBuffer(out);
    EXPECT_TRUE(out.empty());
}

// The attributes taken from the creator hold what reading the interleaved floats back gives, bone-index words
// included (compared bit for bit), for formats with and without each kind of array.
TEST(MeshCreatorTest, TakenAttributesEqualTheInterleavedFloatsReadBack) {
    // Three formats: position only, a two-float position with Color1, and a full one with morph
    // and second frames plus a third texture set of one float.
    const model::VertexFormat formats[] = {
        makeFormat({{VertexSemantic::Position0, 3}}),
        makeFormat({{VertexSemantic::Position0, 2}, {VertexSemantic::Color1, 4}}),  // the word replaces y
        makeFormat({{VertexSemantic::Position0, 4},
                    {VertexSemantic::Normal0, 3},
                    {VertexSemantic::Tangent0, 3},
                    {VertexSemantic::Binormal0, 3},
                    {VertexSemantic::TexCoord0, 2},
                    {VertexSemantic::TexCoord0 + 1, 2},
                    {VertexSemantic::TexCoord0 + 2, 1},
                    {VertexSemantic::Color1, 4},
                    {VertexSemantic::Position1, 3},
                    {VertexSemantic::Normal1, 3},
                    {VertexSemantic::Tangent1, 3},
                    {VertexSemantic::Binormal1, 3}}),
    };
    for (const model::VertexFormat& format : formats) {
        const std::uint32_t count = 3;
        // Both creators receive the same vertices. One interleaves, and the other hands over its
        // arrays.
        MeshCreator interleaving(format, count), taking(format, count);
        for (std::uint32_t i = 0; i < count; ++i) {
            ExportVertex v = corner(float(i), float(i) + 0.5f, -float(i));
            v.setNormal(1, float(i), 2);
            v.morphPosition.set(7, 8, float(i));
            v.morphNormal.set(0, 1, float(i));
            // The number of sets follows the format's channels: 3 when TexCoord0 + 2 exists, 1
            // with only TexCoord0, otherwise 0. No vertex then carries a set the format would
            // refuse.
            v.texCoords.resize(format[VertexSemantic::TexCoord0 + 2] ? 3 : format[VertexSemantic::TexCoord0] ? 1 : 0);
            for (std::size_t k = 0; k < v.texCoords.size(); ++k)
                v.texCoords[k].set(float(k), float(i));
            // The index bytes include high values, so the word's bit pattern is tested, not just
            // small numbers.
            v.boneIndices = {std::uint8_t(i), 0xFF, 0x80, 0x7F};
            v.boneWeights = {0.5f, 0.25f, float(i), 0.0f};
            interleaving.setVertex(i, v);
            taking.setVertex(i, v);
        }
        for (MeshCreator* creator : {&interleaving, &taking}) {
            // Both creators get the same constants in the tangent and damage binormal arrays, so
            // these arrays carry nonzero data that must survive both paths. assign keeps each
            // array's length.
            creator->tangents().assign(creator->tangents().size(), 0.25f);
            creator->damageBinormals().assign(creator->damageBinormals().size(), -0.5f);
        }
        kx::vector<float> floats;
        interleaving.fillVertexBuffer(floats);
        // model::Vertices built from the interleaved floats splits them back into per-semantic
        // attributes by the format.
        const model::Vertices expected(floats, count, format);
        const model::Vertices taken = taking.takeVertices();
        ASSERT_EQ(taken.size(), expected.size());
        for (const auto& [semantic, attribute] : expected) {
            const model::VertexAttribute& got = taken.getAttribute(semantic);
            EXPECT_EQ(got.size, attribute.size) << semantic;
            ASSERT_EQ(got.data.size(), attribute.data.size()) << semantic;
            // memcmp rather than float equality, since a bone index word read as a float can be a
            // NaN pattern, which never equals itself.
            EXPECT_EQ(std::memcmp(got.data.data(), attribute.data.data(), 4 * got.data.size()), 0) << semantic;
        }
    }
    MeshCreator broken(formats[0], 2);
    broken.positions().pop_back();
    // takeVertices checks lengths the same way fillVertexBuffer does, with the same message for
    // shortened positions.
    expectExtException([&] { broken.takeVertices(); }, "Broken vertices array.");
}

struct Frame {
    std::vector<float> tangents, binormals;
};

// The vertex count comes from the normals, at three floats each. The position stride is
// positions.size() / count, so floats past xyz are skipped. Both outputs start filled with
// leftOver.
Frame frames(const std::vector<float>& positions, const std::vector<float>& normals, const std::vector<float>& uvs,
             const std::vector<std::uint32_t>& indices, float leftOver = 0.0f) {
    const std::uint32_t count = std::uint32_t(normals.size() / 3);
    Frame f{std::vector<float>(3 * count, leftOver), std::vector<float>(3 * count, leftOver)};
    computeTangentFrames(count, std::uint32_t(positions.size() / count), std::uint32_t(indices.size() / 3),
                         positions.data(), normals.data(), uvs.data(), indices.data(), f.tangents.data(),
                         f.binormals.data());
    return f;
}

// Checks vertex i's three floats to within 1e-6.
void expectVec(const std::vector<float>& array, std::uint32_t i, float x, float y, float z) {
    EXPECT_NEAR(array[3 * i], x, 1e-6) << "vertex " << i;
    EXPECT_NEAR(array[3 * i + 1], y, 1e-6) << "vertex " << i;
    EXPECT_NEAR(array[3 * i + 2], z, 1e-6) << "vertex " << i;
}

TEST(TangentFramesTest, FollowTheTextureDirections) {
    // A triangle in the XY plane, u along x; the stride of 4 skips the part index.
    const std::vector<float> positions = {0, 0, 0, 7, 2, 0, 0, 7, 0, 2, 0, 7};
    const std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    // With corners (0,0,0), (2,0,0) and (0,2,0) and uvs (0,0), (1,0), (0,1), u grows along x and v
    // along y. The frames come out unit length although the edges are 2 long.
    const Frame upward = frames(positions, normals, {0, 0, 1, 0, 0, 1}, {0, 1, 2});
    // Here v = 1 - y / 2, so v falls as y grows.
    const Frame downward = frames(positions, normals, {0, 1, 1, 1, 0, 0}, {0, 1, 2});
    for (std::uint32_t v = 0; v < 3; ++v) {
        expectVec(upward.tangents, v, 1, 0, 0);
        expectVec(upward.binormals, v, 0, 1, 0);
        expectVec(downward.tangents, v, 1, 0, 0);
        expectVec(downward.binormals, v, 0, -1, 0);  // v runs against n x t: turned over
    }
}

// The output arrays are worked in, so what they held before must take no part.
TEST(TangentFramesTest, WhatTheArraysHeldTakesNoPart) {
    // Two triangles share the edge between vertices 1 and 2, with one raised corner and one tilted
    // normal, so vertices 1 and 2 gather from both faces.
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5f};
    const std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0.6f, 0.8f, 0, 0, 1};
    const std::vector<float> uvs = {0, 0, 1, 0, 0, 1, 1, 1};
    const std::vector<std::uint32_t> indices = {0, 1, 2, 1, 3, 2};
    const Frame clean = frames(positions, normals, uvs, indices);
    const Frame reused = frames(positions, normals, uvs, indices, 5.0f);
    // Exact equality: a prefill of 5 must not leak into any sum.
    EXPECT_EQ(reused.tangents, clean.tangents);
    EXPECT_EQ(reused.binormals, clean.binormals);
}

TEST(TangentFramesTest, DegenerateTextureCoordinatesFallBackToTheNormal) {
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Collinear coordinates: the face adds nothing.
    const Frame flat = frames(positions, {0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 0.5f, 0.5f, 1, 1}, {0, 1, 2});
    // With n = (0,0,1), the fallback gives t = (-1,0,0) and b = (0,-1,0), and b equals n × t.
    expectVec(flat.tangents, 0, -1, 0, 0);
    expectVec(flat.binormals, 0, 0, -1, 0);
    // A normal along y: the turn about z is the longer one.
    const Frame side = frames(positions, {0, 1, 0, 0, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0}, {0, 1, 2});
    // With n = (0,1,0), the result is t = (1,0,0) and b = (0,0,-1), again n × t.
    expectVec(side.tangents, 0, 1, 0, 0);
    expectVec(side.binormals, 0, 0, 0, -1);
}

}  // namespace
