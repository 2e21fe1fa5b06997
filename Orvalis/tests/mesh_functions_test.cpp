/*
 * Checks that model::removeDegenerateTriangles leaves the same index list, removed count and
 * out_of_range message as referenceCleanUp, a plain walk written here. cleanUp runs the library
 * function on a model::Indices copy of the list and copies the result back into a Cleaned.
 * expectSame then compares the two Cleaned results. Fixed cases cover runs of degenerate
 * triangles, short tails, empty input and indices past the vertices. A seeded random test repeats
 * the comparison on long lists.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mesh_functions.h"
#include "test_meshes.h"
#include "vertex_utils.h"

namespace {

using model::Position0;

// The outcome of one clean-up: the index list left afterwards, the number of triangles dropped,
// and the exception message if the walk threw.
struct Cleaned {
    std::vector<uint32_t> indices;
    uint32_t removed = 0;
    // Empty when the walk finished. When it threw, indices still holds the list as it stood at
    // that moment.
    std::optional<std::string> thrown;
};

// The clean-up as a plain walk: a degenerate triangle is erased on the spot and the one moved into its place is
// tested next.
Cleaned referenceCleanUp(std::vector<uint32_t> indices, const model::Vertices& vertices) {
    Cleaned out;
    try {
        // at moves on by 3 only past a kept triangle, so a run of degenerate triangles is removed
        // without skipping any. For example, {3,4,5, 6,7,8, 0,1,2} erases at 0, erases at 0 again,
        // then keeps 0,1,2, leaving removed = 2.
        size_t at = 0;
        // One or two trailing indices cannot form a triangle, so the loop stops and leaves them in
        // the list.
        while (at + 2 < indices.size()) {
            // The 1e-4f tolerance is the one the tiny triangle at vertices 3-5 in shapes() falls
            // within.
            if (model::utils::isDegenerateTriangle(indices[at], indices[at + 1], indices[at + 2], vertices, 1e-4f)) {
                indices.erase(indices.begin() + long(at), indices.begin() + long(at + 3));
                ++out.removed;
            } else {
                at += 3;
            }
        }
    } catch (const std::out_of_range& e) {
        // The partly cleaned list is still copied out below, so the comparison also checks the
        // state at the point of the throw.
        out.thrown = e.what();
    }
    out.indices = indices;
    return out;
}

Cleaned cleanUp(const std::vector<uint32_t>& indices, const model::Vertices& vertices) {
    model::Indices list(5, kx::vector<uint32_t>(indices.begin(), indices.end()));
    Cleaned out;
    try {
        out.removed = model::removeDegenerateTriangles(list, vertices);
    } catch (const std::out_of_range& e) {
        out.thrown = e.what();
    }
    // The list is copied back even after a throw, so the state the library function leaves can be
    // compared with the reference's state.
    out.indices.assign(list.indices.begin(), list.indices.end());
    return out;
}

void expectSame(const Cleaned& actual, const Cleaned& expected, const std::string& what) {
    EXPECT_EQ(actual.indices, expected.indices) << what;
    EXPECT_EQ(actual.thrown, expected.thrown) << what;
    // After a throw, the reference count covers only the erases made before it, so counts are
    // compared only when the reference finished.
    if (!expected.thrown)
        EXPECT_EQ(actual.removed, expected.removed) << what;
}

// Vertices 0-2 a sound triangle, 3-5 a tiny one (within 1e-4 on every axis), 6-8 thin (equal on two axes), 9-11
// equal on one axis only, which is sound.
model::Vertices shapes() {
    // This gives twelve positions of three components each, so index 12 is the first index past
    // the vertices.
    return test::vertices({{Position0, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0,                       //
                                           5, 5, 5, 5.00005f, 5, 5, 5, 5.00009f, 5.00002f,  //
                                           0, 0, 7, 0, 0, 8, 0, 0, 9,                       //
                                           1, 2, 3, 1, 4, 5, 1, 6, 9}}});
}

TEST(RemoveDegenerateTriangles, KeepsTheOrderAndCountOfTheErasingWalk) {
    const model::Vertices vertices = shapes();
    struct Case {
        const char* what;
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        {"none degenerate", {0, 1, 2, 9, 10, 11, 2, 1, 0}},
        {"repeated indices, one after another", {0, 1, 2, 3, 3, 4, 5, 6, 5, 7, 7, 7, 9, 10, 11}},
        {"degenerate by place, first and last", {3, 4, 5, 0, 1, 2, 6, 7, 8, 9, 10, 11, 5, 4, 3}},
        {"all degenerate", {3, 4, 5, 6, 7, 8, 1, 1, 2}},
        {"a trailing index after a degenerate triangle", {0, 1, 2, 3, 4, 5, 7}},
        {"two trailing indices after a degenerate triangle", {3, 4, 5, 0, 1, 2, 3, 4, 5, 7, 8}},
        {"shorter than a triangle", {1, 1}},
        {"empty", {}},
        {"an index past the vertices after degenerate triangles", {3, 4, 5, 0, 1, 2, 6, 7, 8, 0, 1, 12, 3, 4, 5, 9, 9}},
        {"an index past the vertices first", {12, 0, 1, 3, 4, 5}},
    };
    for (const Case& c : cases)
        expectSame(cleanUp(c.indices, vertices), referenceCleanUp(c.indices, vertices), c.what);

    // Without positions only repeated indices count, and no index is looked up.
    const model::Vertices normalsOnly = test::vertices({{model::Normal0, 3, {0, 0, 1, 0, 0, 1}}});
    // Index 40 lies far past the two normals. With no positions it must not be looked up, so
    // nothing throws. Only 6,6,2 repeats an index, hence removed is 1.
    const std::vector<uint32_t> indices = {0, 1, 40, 3, 4, 5, 6, 6, 2, 7, 8, 9};
    const Cleaned actual = cleanUp(indices, normalsOnly);
    expectSame(actual, referenceCleanUp(indices, normalsOnly), "no positions");
    EXPECT_EQ(actual.removed, 1u);
}

TEST(RemoveDegenerateTriangles, MatchesTheErasingWalkOnLongRandomLists) {
    std::mt19937 random(17);
    const model::Vertices vertices = shapes();
    for (int round = 0; round < 20; ++round) {
        // Runs of degenerate triangles of every length, now and then an index past the vertices and a short tail.
        std::vector<uint32_t> indices;
        // Each round uses 500 to 999 triangles.
        const int triangles = 500 + int(random() % 500);
        for (int t = 0; t < triangles; ++t) {
            // Picks the first index of one of the four shapes: 0, 3, 6 or 9.
            const uint32_t shape = 3 * (random() % 4);
            indices.insert(indices.end(), {shape, shape + 1, shape + 2});
            // About one triangle in five has one of its indices swapped for an index from the same
            // shape, which often produces a repeated index.
            if (random() % 5 == 0)
                indices[indices.size() - 1 - random() % 3] = shape + random() % 3;
        }
        // Rounds 1, 5, 9, 13 and 17 plant index 12, past the vertices, at a random place.
        if (round % 4 == 1)
            indices[random() % indices.size()] = 12;
        // Adds a tail of 0, 1 or 2 loose indices, chosen by round % 3.
        for (uint32_t tail = round % 3; tail > 0; --tail)
            indices.push_back(random() % 12);
        const Cleaned expected = referenceCleanUp(indices, vertices);
        expectSame(cleanUp(indices, vertices), expected, "round " + std::to_string(round));
        // Two of the four shapes are degenerate, so roughly half of at least 500 triangles should
        // go. The bound is checked only when nothing threw, since a throw stops the count early.
        if (!expected.thrown)
            EXPECT_GT(expected.removed, 200u) << round;
    }
}

}  // namespace
