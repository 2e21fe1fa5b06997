/*
 * Tests the vertex helpers from vertex_utils.h on small hand-written meshes. The slot argument to
 * bounding boxes, transforms and remapping selects vertices by a position's fourth float rounded
 * half up, while three-float positions belong to every slot and other sizes to none. Transforms
 * move positions and turn direction attributes, and one pass of calcVerticesBoundingBoxes must
 * equal a separate call per slot bit for bit. The degenerate-triangle tests pin when two axes
 * agree within eps, and short attributes or bad indices raise std::out_of_range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "test_meshes.h"
#include "vertex_utils.h"

namespace {

using model::kEmptyBox;
using model::Normal0;
using model::Position0;
using model::Position1;
using model::Vertices;
using test::floats;
namespace utils = model::utils;

TEST(ControlIndex, ThreeFloatPositionsFollowEverySlot) {
    Vertices v = test::vertices({{Position0, 3, {0, 0, 0, 1, 2, 3}}});
    // Slot 7 selects both vertices, because a three-float position has no fourth float to test.
    EXPECT_EQ(utils::calcVerticesBoundingBox(v, 7), (model::BoundingBox{0, 0, 0, 1, 2, 3}));
    utils::transformVertices(v, osg::Matrixd::translate(1, 1, 1), 7);
    EXPECT_EQ(floats(v.getAttribute(Position0).data), (std::vector<float>{1, 1, 1, 2, 3, 4}));
}

TEST(ControlIndex, FourthFloatRoundsHalfUp) {
    // Fourth floats are 0, 0.6, 2 and 1.49, so slot 1 takes the 0.6 and 1.49 vertices, which both
    // round to 1.
    Vertices v = test::vertices({{Position0, 4, {0, 0, 0, 0, 1, 1, 1, 0.6f, 2, 2, 2, 2, 3, 3, 3, 1.49f}}});
    EXPECT_EQ(utils::calcVerticesBoundingBox(v, 1), (model::BoundingBox{1, 1, 1, 3, 3, 3}));
    // Only the selected vertices move, and their fourth floats stay as they were.
    utils::transformVertices(v, osg::Matrixd::translate(10, 0, 0), 1);
    EXPECT_EQ(floats(v.getAttribute(Position0).data),
              (std::vector<float>{0, 0, 0, 0, 11, 1, 1, 0.6f, 2, 2, 2, 2, 13, 3, 3, 1.49f}));
    // 1.5 rounds up to 2, so slot 1 is empty and slot 2 holds the vertex.
    Vertices half = test::vertices({{Position0, 4, {5, 5, 5, 1.5f}}});
    EXPECT_EQ(utils::calcVerticesBoundingBox(half, 1), kEmptyBox);
    EXPECT_EQ(utils::calcVerticesBoundingBox(half, 2), (model::BoundingBox{5, 5, 5, 5, 5, 5}));
}

TEST(ControlIndex, OtherPositionSizesSelectNothing) {
    Vertices v = test::vertices({{Position0, 2, {1, 2, 3, 4}}});
    // Two-float positions and an empty vertex set both give the empty box.
    EXPECT_EQ(utils::calcVerticesBoundingBox(v, 0), kEmptyBox);
    EXPECT_EQ(utils::calcVerticesBoundingBox(Vertices(), 0), kEmptyBox);
}

TEST(TransformVertices, TranslationMovesPointsNotDirections) {
    Vertices v = test::vertices({{Position0, 3, {1, 1, 1}},
                                 {Normal0, 3, {0, 0, 1}},
                                 {model::Tangent0, 3, {1, 0, 0}},
                                 {model::Binormal0, 3, {0, 1, 0}},
                                 {model::TexCoord0, 3, {0.5f, 0.5f, 0.5f}},
                                 {Position1, 3, {2, 2, 2}}});
    // Both position sets move by (1, 2, 3), while normals, tangents, binormals and texture
    // coordinates stay put.
    utils::transformVertices(v, osg::Matrixd::translate(1, 2, 3), 0);
    EXPECT_EQ(floats(v.getAttribute(Position0).data), (std::vector<float>{2, 3, 4}));
    EXPECT_EQ(floats(v.getAttribute(Position1).data), (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(floats(v.getAttribute(Normal0).data), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(floats(v.getAttribute(model::Tangent0).data), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(floats(v.getAttribute(model::Binormal0).data), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(floats(v.getAttribute(model::TexCoord0).data), (std::vector<float>{0.5f, 0.5f, 0.5f}));
}

TEST(TransformVertices, ScaleKeepsNormalsUnitAndRotationTurnsBothSets) {
    Vertices v = test::vertices({{Position0, 3, {1, 0, 0}}, {Normal0, 3, {0.6f, 0.8f, 0}}, {model::Normal1, 3, {1, 0, 0}}});
    // Positions double while the normal keeps its direction and unit length.
    utils::transformVertices(v, osg::Matrixd::scale(2, 2, 2), 0);
    EXPECT_EQ(floats(v.getAttribute(Position0).data), (std::vector<float>{2, 0, 0}));
    const auto& n = v.getAttribute(Normal0).data;
    EXPECT_NEAR(n[0], 0.6f, 1e-6);
    EXPECT_NEAR(n[1], 0.8f, 1e-6);

    // Row vectors: (1,0,0) turned a quarter about z becomes (0,1,0).
    utils::transformVertices(v, osg::Matrixd::rotate(M_PI / 2, 0, 0, 1), 0);
    const auto& p = v.getAttribute(Position0).data;
    EXPECT_NEAR(p[0], 0.0f, 1e-6);
    EXPECT_NEAR(p[1], 2.0f, 1e-6);
    const auto& n1 = v.getAttribute(model::Normal1).data;
    EXPECT_NEAR(n1[0], 0.0f, 1e-6);
    EXPECT_NEAR(n1[1], 1.0f, 1e-6);
}

TEST(TransformVertices, SingularMatrixUsesTheIdentityForDirections) {
    // The upper 3x3 is zero and the last row holds the translation (4, 5, 6), so every position
    // lands on that point.
    osg::Matrixd m(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6, 1);
    Vertices v = test::vertices({{Position0, 3, {1, 2, 3, 7, 8, 9}}, {Normal0, 3, {0, 0, 1, 0, 0, 0}}});
    utils::transformVertices(v, m, 0);
    EXPECT_EQ(floats(v.getAttribute(Position0).data), (std::vector<float>{4, 5, 6, 4, 5, 6}));
    // A zero normal stays zero.
    EXPECT_EQ(floats(v.getAttribute(Normal0).data), (std::vector<float>{0, 0, 1, 0, 0, 0}));
}

TEST(TransformVertices, ShortFollowerAttributeThrows) {
    // Normal0 has one vertex against Position0's two.
    Vertices v = test::vertices({{Position0, 3, {1, 2, 3, 4, 5, 6}}, {Normal0, 3, {0, 0, 1}}});
    EXPECT_THROW(utils::transformVertices(v, osg::Matrixd::translate(1, 0, 0), 0), std::out_of_range);
}

TEST(BoundingBox, NaNCoordinatesNeverChangeTheBox) {
    const float nan = std::nanf("");
    // A NaN drops only its own coordinate: x comes from the second vertex alone, y from the first
    // alone, and z from both.
    Vertices v = test::vertices({{Position0, 3, {nan, 1, 1, 2, nan, 2}}});
    EXPECT_EQ(utils::calcVerticesBoundingBox(v, 0), (model::BoundingBox{2, 1, 1, 2, 1, 2}));
    EXPECT_FALSE(model::isValidBox(kEmptyBox));
    EXPECT_TRUE(model::isValidBox({0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(model::isValidBox({0, 0, 0, 1, nan, 1}));
}

TEST(BoundingBox, OnePassGivesEverySlotItsOwnBox) {
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        Vertices vertices;
        std::uint64_t slots;
    };
    // In the four-float case, -0 and 0 go to slot 0, 0.6 and 1.49 to slot 1 and 2 to slot 2, while
    // NaN and 5e9 go to no slot.
    const Case cases[] = {
        {"three floats: every slot", test::vertices({{Position0, 3, {0, 0, 0, 1, 2, 3}}}), 3},
        // Slots 0 and 1 (0.6 and 1.49 round to 1), a zero of either sign first, NaN and huge slots, a slot
        // beyond the count.
        {"four floats",
         test::vertices({{Position0, 4, {-0.0f, 5, 1, 0,  0.0f, 6, 2, 0,   3, 3, 3, 0.6f, -1, 4, nan, 1.49f,
                                         9, 9, 9, nan,    9, 9, 9, 5e9f,   9, 9, 9, 2}}}),
         2},
        {"two floats: no slot", test::vertices({{Position0, 2, {1, 2, 3, 4}}}), 2},
        {"no slots", test::vertices({{Position0, 3, {1, 2, 3}}}), 0},
    };
    for (const Case& c : cases) {
        // Each returned box must equal a separate calcVerticesBoundingBox call for its slot.
        const auto boxes = utils::calcVerticesBoundingBoxes(c.vertices, c.slots);
        ASSERT_EQ(boxes.size(), c.slots) << c.name;
        for (std::uint32_t slot = 0; slot < c.slots; ++slot) {
            const model::BoundingBox own = utils::calcVerticesBoundingBox(c.vertices, slot);
            // Bit for bit: which zero a box keeps shows in the file.
            EXPECT_EQ(std::memcmp(&boxes[slot], &own, sizeof own), 0) << c.name << " slot " << slot;
        }
    }
    // Asking for three slots takes in the vertex whose fourth float is 2.
    const auto mixed = utils::calcVerticesBoundingBoxes(cases[1].vertices, 3);
    // The -0 met first stays as the minimum x, ahead of the later 0.
    EXPECT_TRUE(std::signbit(mixed[0][0]));
    EXPECT_EQ(mixed[0], (model::BoundingBox{-0.0f, 5, 1, 0, 6, 2}));
    // Slot 1 takes x from -1 and 3, y from 3 and 4, and z from 3 alone because the other z is NaN.
    EXPECT_EQ(mixed[1], (model::BoundingBox{-1, 3, 3, 3, 4, 3}));
    EXPECT_EQ(mixed[2], (model::BoundingBox{9, 9, 9, 9, 9, 9}));
}

TEST(DegenerateTriangle, AgreementOnTwoAxes) {
    const Vertices v = test::vertices({{Position0, 3,
                                        {0, 0, 0, 1, 0, 0, 2, 0, 0,             // 0-2 along x
                                         1, 1, 0,                               // 3
                                         0, 0, 0.0001f, 0, 0, 1,                // 4, 5 along z
                                         0, 0.0001f, 0, 0, 0.00011f, 1}}});     // 6, 7
    struct Case {
        uint32_t i0, i1, i2;
        bool degenerate;
    };
    const Case cases[] = {
        {0, 1, 2, true},   // y and z agree
        {0, 3, 2, false},  // only z agrees
        {0, 4, 5, true},   // x and y agree
        {3, 4, 3, true},   // repeated index
        {0, 6, 5, true},   // a difference of exactly eps agrees
        {0, 7, 5, false},  // just beyond eps
    };
    // A triangle is degenerate when its three points agree within eps on two axes, and a repeated
    // index counts as degenerate.
    for (const Case& c : cases)
        EXPECT_EQ(utils::isDegenerateTriangle(c.i0, c.i1, c.i2, v, 1e-4f), c.degenerate) << c.i0 << c.i1 << c.i2;
    // An empty vertex set gives false, and index 9 past eight vertices throws.
    EXPECT_FALSE(utils::isDegenerateTriangle(0, 1, 2, Vertices(), 1e-4f));
    EXPECT_THROW(utils::isDegenerateTriangle(0, 1, 9, v, 1e-4f), std::out_of_range);
}

TEST(RemapControlIndex, ChangesOnlyTheIndexThatRoundsToFrom) {
    Vertices v = test::vertices({{Position0, 4, {0, 0, 0, 2.3f, 0, 0, 0, 1.6f, 0, 0, 0, 2.6f}}});
    // 2.3 and 1.6 both round to 2 and become 5, while 2.6 rounds to 3 and stays.
    utils::remapControlIndex(v, 2, 5);
    const auto& p = v.getAttribute(Position0).data;
    EXPECT_EQ(p[3], 5.0f);
    EXPECT_EQ(p[7], 5.0f);
    EXPECT_EQ(p[11], 2.6f);

    Vertices three = test::vertices({{Position0, 3, {0, 0, 0}}});
    // Three-float positions have no fourth float, so nothing changes.
    utils::remapControlIndex(three, 0, 1);
    EXPECT_EQ(floats(three.getAttribute(Position0).data), (std::vector<float>{0, 0, 0}));
}

TEST(RemapControlIndex, AddsNoPositionAttribute) {
    Vertices v = test::vertices({{Normal0, 3, {0, 0, 1}}});
    utils::remapControlIndex(v, 0, 1);
    // Still only the normal attribute.
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(v.findAttribute(Position0), nullptr);
}

}  // namespace
