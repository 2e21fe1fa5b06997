/*
 * Checks the mesh weld against a plain quadratic scan written here, and checks the k-d tree's
 * neighbour search against the same per-vertex match rule. referenceWeld first drops vertices that
 * no index uses and renumbers the rest. It then lets each unclaimed vertex claim every later
 * vertex that matches it, counting each claim, and finally compacts the survivors.
 * weldAsThePlainScan runs model::weldMesh on a copy of the same data and requires the count, the
 * interleaved floats bit for bit, and the indices to agree. The generated meshes vary how many
 * vertices fall within tolerance of one another, and the WeldVertices fixture checks the
 * scene-wide pass that welds render and shell nodes and drops those left without faces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>

#include "model_builders.h"
#include "utils/vertex_kd_tree.h"
#include "utils/vertex_welding.h"

namespace {

using model::Normal0;
using model::Position0;
using model::TexCoord0;
using test::floats;
using test::list;

// Wraps a plain index list in model::Indices the same way weldAsThePlainScan builds its own, so
// hand-written and generated meshes share one index form.
model::Indices triangles(std::vector<uint32_t> indices) {
    return model::Indices(5, kx::vector<uint32_t>(indices.begin(), indices.end()));
}

// The weld as a plain scan: every later vertex within tolerance of an unmerged one is claimed by it.
struct ReferenceWeld {
    // Welded interleaved floats, stride floats per vertex, with survivors in their original order.
    std::vector<float> vertices;
    // The input indices after unused vertices are dropped and claimed vertices are redirected.
    std::vector<uint32_t> indices;
    // Unused vertices plus claims; a vertex claimed by two representatives counts twice.
    uint32_t result = 0;
};

// Two vertices match when each float differs by at most e, except the float at index 3, which must
// have the same bits, so 0 and -0 differ there while two NaNs of one bit pattern agree. Elsewhere
// the test is written as !(|a-b| <= e), so any NaN difference fails: NaN never matches, nor do two
// equal infinities, whose difference is NaN. A negative e fails at float 0 for every pair, and an
// infinite e accepts any finite difference.
bool referenceMatch(const float* a, const float* b, uint32_t stride, float e) {
    for (uint32_t k = 0; k < stride; ++k) {
        if (k == 3 ? std::memcmp(a + 3, b + 3, 4) != 0 : !(std::fabs(a[k] - b[k]) <= e))
            return false;
    }
    return true;
}

// Quadratic reference weld; indices is taken by value because it is rewritten twice.
ReferenceWeld referenceWeld(const std::vector<float>& data, uint32_t stride, std::vector<uint32_t> indices,
                            float e) {
    const size_t n = data.size() / stride;
    std::vector<bool> used(n);
    // A vertex counts as used when any index names it; every index must be below n.
    for (uint32_t i : indices)
        used[i] = true;
    std::vector<float> kept;
    std::vector<uint32_t> renumber(n);
    uint32_t unused = 0;
    // Drops unused vertices while keeping their order, with renumber[v] equal to v minus the
    // unused vertices before it. For indices {4, 2, 0} over five vertices, vertices 1 and 3 go,
    // vertices 0, 2 and 4 become 0, 1 and 2, and the indices become {2, 1, 0}. Entries of renumber
    // for unused vertices are never read.
    for (size_t v = 0; v < n; ++v) {
        renumber[v] = uint32_t(v) - unused;
        if (used[v])
            kept.insert(kept.end(), data.begin() + v * stride, data.begin() + (v + 1) * stride);
        else
            ++unused;
    }
    for (uint32_t& i : indices)
        i = renumber[i];
    const size_t m = kept.size() / stride;
    // Each vertex's representative; a vertex is its own representative until it is claimed.
    std::vector<uint32_t> target(m);
    std::vector<bool> merged(m);
    uint32_t merges = 0;
    for (size_t i = 0; i < m; ++i)
        target[i] = uint32_t(i);
    // Only unclaimed vertices act as representatives, and each compares itself against every later
    // vertex, claimed or not, so a later claim overwrites an earlier one and both count. With x =
    // 0, 2, 1 and tolerance 1, vertex 0 claims vertex 2 and then vertex 1 claims it again: that
    // makes two claims, and vertex 2 ends with vertex 1.
    for (size_t i = 0; i < m; ++i) {
        if (merged[i])
            continue;
        for (size_t j = i + 1; j < m; ++j) {
            if (referenceMatch(&kept[j * stride], &kept[i * stride], stride, e)) {
                merged[j] = true;
                target[j] = uint32_t(i);
                ++merges;
            }
        }
    }
    ReferenceWeld out;
    uint32_t r = 0;
    // Compacts the unclaimed vertices, with r counting the claimed ones so far. A representative
    // is never claimed afterwards, because later vertices claim only vertices after themselves,
    // and it comes before everything it claims. So target[target[i]] already holds the
    // representative's new index.
    for (size_t i = 0; i < m; ++i) {
        if (merged[i]) {
            target[i] = target[target[i]];
            ++r;
        } else {
            target[i] = uint32_t(i) - r;
            out.vertices.insert(out.vertices.end(), kept.begin() + i * stride, kept.begin() + (i + 1) * stride);
        }
    }
    for (uint32_t& i : indices)
        i = merges ? target[i] : i;
    // With no claims, the kept vertices and the renumbered indices stand as they are.
    if (!merges)
        out.vertices = kept;
    out.indices = indices;
    out.result = unused + merges;
    return out;
}

// Three position floats and two texture coordinates.
model::VertexFormat positionAndTexture() {
    model::VertexFormat format;
    format[Position0] = 3;
    format[TexCoord0] = 2;
    return format;
}

// Welds the mesh as the library does and checks its result, vertices and indices against the plain scan's, which
// it leaves in `expected`.
void weldAsThePlainScan(const std::vector<float>& data, const model::VertexFormat& format, uint32_t stride,
                        const std::vector<uint32_t>& indices, float tolerance, const std::string& what,
                        ReferenceWeld& expected) {
    // The reference runs first, so its result is left in expected even when an assertion below
    // stops the helper.
    expected = referenceWeld(data, stride, indices, tolerance);
    // data must hold a whole number of vertices, and the widths in format must add up to stride.
    model::Vertices v(kx::vector<float>(data.begin(), data.end()), data.size() / stride, format);
    model::Indices actual(5, kx::vector<uint32_t>(indices.begin(), indices.end()));
    // An ASSERT in a void helper returns only from the helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    ASSERT_EQ(model::weldMesh(v, actual, tolerance), expected.result) << what;
    const kx::vector<float> welded = v.getInterleaved();
    ASSERT_EQ(welded.size(), expected.vertices.size()) << what;
    // Compared as bytes, so signed zeros and NaN patterns must come through the weld unchanged.
    EXPECT_EQ(std::memcmp(welded.data(), expected.vertices.data(), welded.size() * 4), 0) << what;
    EXPECT_EQ(list(actual.indices), expected.indices) << what;
}

// Vertex 2 is claimed twice, so the count is 2 even though only one vertex goes, and that vertex
// follows its second claimer, vertex 1.
TEST(WeldMesh, ChainedNeighboursTheLaterClaimWins) {
    // 0 and 2 are within tolerance, so are 1 and 2, but not 0 and 1.
    auto v = test::vertices({{Position0, 3, {0, 0, 0, 2, 0, 0, 1, 0, 0}}});
    auto indices = triangles({0, 1, 2});
    EXPECT_EQ(model::weldMesh(v, indices, 1.0f), 2u);
    EXPECT_EQ(floats(v[Position0].data), (std::vector<float>{0, 0, 0, 2, 0, 0}));
    EXPECT_EQ(list(indices.indices), (std::vector<uint32_t>{0, 1, 1}));
}

// A copy of a vertex after a representative that matches it but came after the copy's first: the later claim wins
// the copy, and counts.
TEST(WeldMesh, ACopyAfterALaterRepresentativeIsClaimedAgain) {
    struct Case {
        const char* what;
        std::vector<float> x;  // positions on the x axis, tolerance 1
        uint32_t result;
        std::vector<uint32_t> indices;  // of the vertices 0, 1, ... after the weld
    };
    // Each row was traced through the plain scan. For 0, 0.9, 1.8 and a copy of 0.9, vertex 0
    // claims 0.9 and its copy, then 1.8 claims the copy again: three claims, and the copy ends
    // with 1.8's new index 1.
    const Case cases[] = {
        {"0, 0.9, 1.8, copy of 0.9", {0, 0.9f, 1.8f, 0.9f}, 3, {0, 0, 1, 1}},
        {"0, 0.9, 1.8, two copies of 0.9", {0, 0.9f, 1.8f, 0.9f, 0.9f}, 5, {0, 0, 1, 1, 1}},
        {"copy of 0.9 between 0.9 and 1.8", {0, 0.9f, 0.9f, 1.8f}, 2, {0, 0, 0, 1}},
        {"1.8 first, then 0: both claim 0.9 and its copy", {1.8f, 0, 0.9f, 0.9f}, 4, {0, 1, 1, 1}},
        {"a copy of the first representative after the second", {0, 1.8f, 0.9f, 0}, 3, {0, 1, 1, 0}},
    };
    // Checks the library against the plain scan, then the plain scan against the hand-traced
    // numbers, so both are pinned.
    for (const Case& c : cases) {
        std::vector<float> data;
        for (float x : c.x)
            data.insert(data.end(), {x, 0, 0});
        // Every vertex is used, so the count holds only claims.
        std::vector<uint32_t> indices(c.x.size());
        std::iota(indices.begin(), indices.end(), 0u);
        ReferenceWeld expected;
        model::VertexFormat format;
        format[Position0] = 3;
        ASSERT_NO_FATAL_FAILURE(weldAsThePlainScan(data, format, 3, indices, 1.0f, c.what, expected));
        EXPECT_EQ(expected.result, c.result) << c.what;
        EXPECT_EQ(expected.indices, c.indices) << c.what;
    }
}

// Tolerance is 1e-5 and the indices use both vertices: when they weld the count is 1 and one
// vertex remains, otherwise the count is 0 and two remain.
TEST(WeldMesh, FourthFloatMustMatchBitForBit) {
    struct Case {
        const char* what;
        model::Vertices vertices;
        bool welded;
    };
    // The bit-for-bit rule falls on whatever float sits fourth in the interleaved vertex. That is
    // the control index of a four-float position, or the normal's first float after a three-float
    // position, where a gap of only 1e-6 still keeps the vertices apart.
    const Case cases[] = {
        {"control index 0 and -0", test::vertices({{Position0, 4, {1, 2, 3, 0.0f, 1, 2, 3, -0.0f}}}), false},
        {"same control index", test::vertices({{Position0, 4, {1, 2, 3, 1, 1.000001f, 2, 3, 1}}}), true},
        {"next attribute's first float 0 and -0",
         test::vertices({{Position0, 3, {1, 2, 3, 1, 2, 3}}, {Normal0, 3, {0.0f, 1, 0, -0.0f, 1, 0}}}), false},
        {"next attribute's first float off by 1e-6",
         test::vertices({{Position0, 3, {1, 2, 3, 1, 2, 3}}, {Normal0, 3, {0.5f, 1, 0, 0.500001f, 1, 0}}}), false},
        {"other floats within tolerance",
         test::vertices({{Position0, 3, {1, 2, 3, 1, 2, 3}}, {Normal0, 3, {0, 1, 0, 0, 1.000001f, 0}}}), true},
    };
    for (const Case& c : cases) {
        model::Vertices v = c.vertices;
        auto indices = triangles({0, 1, 0});
        EXPECT_EQ(model::weldMesh(v, indices, 1e-5f), c.welded ? 1u : 0u) << c.what;
        EXPECT_EQ(v.getVertexCount(), c.welded ? 1u : 2u) << c.what;
    }
}

// Vertex 0 is the representative even though index 1 comes first in the list, and its floats are
// kept exactly as they were rather than blended with vertex 1's.
TEST(WeldMesh, MergedVertexTakesItsRepresentativesValues) {
    auto v = test::vertices({{Position0, 3, {1, 1, 1, 1.000004f, 1, 1}}, {TexCoord0, 2, {0.25f, 0.5f, 0.25f, 0.500004f}}});
    auto indices = triangles({1, 0, 1});
    EXPECT_EQ(model::weldMesh(v, indices, 1e-5f), 1u);
    EXPECT_EQ(floats(v[Position0].data), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(floats(v[TexCoord0].data), (std::vector<float>{0.25f, 0.5f}));
    EXPECT_EQ(list(indices.indices), (std::vector<uint32_t>{0, 0, 0}));
}

// Vertices 1 and 3 are unused, so they are dropped and counted before any matching, and vertices
// 0, 2 and 4 are renumbered 0, 1 and 2.
TEST(WeldMesh, UnusedVerticesGoFirstAndCount) {
    auto v = test::vertices({{Position0, 3, {0, 0, 0, 9, 9, 9, 1, 0, 0, 8, 8, 8, 0, 1, 0}}});
    auto indices = triangles({4, 2, 0});
    EXPECT_EQ(model::weldMesh(v, indices, 1e-5f), 2u);
    EXPECT_EQ(floats(v[Position0].data), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(list(indices.indices), (std::vector<uint32_t>{2, 1, 0}));
}

// With every vertex unused, the count equals the vertex count and the position attribute stays,
// holding no vertices.
TEST(WeldMesh, EmptyIndexListDropsEveryVertex) {
    auto v = test::vertices({{Position0, 3, {0, 0, 0, 1, 0, 0}}});
    model::Indices indices = triangles({});
    EXPECT_EQ(model::weldMesh(v, indices, 1e-5f), 2u);
    EXPECT_EQ(v.getVertexCount(), 0u);
    ASSERT_TRUE(v.findAttribute(Position0));
}

// Index 3 on three vertices throws std::out_of_range with the message checked here, and neither
// the vertices nor the indices are touched.
TEST(WeldMesh, IndexPastTheVerticesThrowsAndChangesNothing) {
    auto v = test::vertices({{Position0, 3, {0, 0, 0, 0, 0, 0, 1, 0, 0}}});
    auto indices = triangles({0, 1, 3});
    try {
        model::weldMesh(v, indices, 1e-5f);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<bool> subscript");
    }
    EXPECT_EQ(v.getVertexCount(), 3u);
    EXPECT_EQ(list(indices.indices), (std::vector<uint32_t>{0, 1, 3}));
}

TEST(WeldMesh, MatchesThePlainScanOnClusteredMeshesWithNaN) {
    std::mt19937 random(7);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Floats per attribute, in semantic order: one attribute of each width, a usual mesh, and more attributes than
    // the library takes in one call.
    const std::vector<std::vector<uint8_t>> layouts = {{1},       {2},       {3}, {4}, {6}, {70}, {3, 1, 2},
                                                       {3, 3, 2}, std::vector<uint8_t>(17, 1)};
    for (const std::vector<uint8_t>& layout : layouts) {
        const uint32_t stride = std::accumulate(layout.begin(), layout.end(), 0u);
        for (int round = 0; round < 20; ++round) {
            // Round 0 asks for exact matches. Round 1's negative tolerance matches nothing, so
            // only unused vertices count. Later rounds use 1e-5.
            const float tolerance = round == 0 ? 0.0f : round == 1 ? -1.0f : 1e-5f;
            const size_t n = 50 + random() % 300;
            std::vector<float> data(n * stride);
            for (float& f : data) {
                // Few distinct values a little apart, so many vertices are within tolerance of several others.
                const int r = int(random() % (20 * stride));
                // Each float is NaN, infinity or -0 with odds of 1 in 20 times the stride each, so
                // about one vertex in twenty carries each of them. Otherwise the float is an
                // integer from 0 to 3 plus 0, 4e-6 or 8e-6, and those three are all within 1e-5 of
                // one another.
                f = r == 0 ? nan : r == 1 ? infinity : r == 2 ? -0.0f
                                                              : float(int(random() % 4)) + float(int(random() % 3)) * 4e-6f;
            }
            // About a third of the vertices become exact copies of an earlier one.
            for (size_t v = 1; v < n; ++v) {
                if (random() % 3 == 0)
                    std::copy_n(&data[(random() % v) * stride], stride, &data[v * stride]);
            }
            // Twice n random indices, so some vertices go unused and others are named several
            // times.
            std::vector<uint32_t> indices(n * 2);
            for (uint32_t& i : indices)
                i = uint32_t(random() % n);
            model::VertexFormat format;
            // Semantic ids 0, 1, ... take the layout's widths in order.
            for (size_t semantic = 0; semantic < layout.size(); ++semantic)
                format[uint32_t(semantic)] = layout[semantic];
            ReferenceWeld expected;
            const std::string what = std::to_string(stride) + " " + std::to_string(round);
            ASSERT_NO_FATAL_FAILURE(weldAsThePlainScan(data, format, stride, indices, tolerance, what, expected));
        }
    }
}

TEST(WeldMesh, MatchesThePlainScanOnSpreadMeshes) {
    // A jittered lattice with texture coordinates, some vertices repeated a fraction of the tolerance away (or
    // just past it): spread enough to be searched cell by cell.
    std::mt19937 random(5);
    // Copies are shifted per float by 0, 0.4, -0.9 or 1.2 tolerances, and the last of these lands
    // just outside the tolerance.
    const float steps[] = {0.0f, 0.4f, -0.9f, 1.2f};
    for (const float tolerance : {0.0f, 1e-5f}) {
        const uint32_t stride = 5;
        std::vector<float> data;
        for (int v = 0; v < 4000; ++v) {
            // One vertex in four repeats a random earlier vertex, with from rounded down to the
            // start of a vertex.
            if (v > 0 && random() % 4 == 0) {
                const size_t from = (random() % data.size()) / stride * stride;
                for (uint32_t k = 0; k < stride; ++k)
                    data.push_back(data[from + k] + steps[random() % 4] * tolerance);
            } else {
                // Lattice rows of 64 at 0.01 spacing, far wider than the tolerance, with small z
                // jitter and two texture coordinates on 0.01 steps.
                data.insert(data.end(), {float(v % 64) * 0.01f, float(v / 64) * 0.01f, 0.001f * float(random() % 7),
                                         float(random() % 100) * 0.01f, float(random() % 100) * 0.01f});
            }
        }
        const size_t n = data.size() / stride;
        std::vector<uint32_t> indices(n);
        std::iota(indices.begin(), indices.end(), 0u);
        std::shuffle(indices.begin(), indices.end(), random);
        // Dropping at least 30 of the shuffled indices leaves that many vertices unused and keeps
        // the count a multiple of three.
        indices.resize(n - n % 3 - 30);
        ReferenceWeld expected;
        ASSERT_NO_FATAL_FAILURE(weldAsThePlainScan(data, positionAndTexture(), stride, indices, tolerance,
                                                   std::to_string(tolerance), expected));
        // About a quarter of the 4000 vertices are copies, so far more than 100 claims are
        // expected.
        EXPECT_GT(expected.result, 100u) << tolerance;
    }
}

TEST(WeldMesh, MatchesThePlainScanOnCrowdsOverCellCorners) {
    // Crowds over a corner of eight of the grid's cells (see test::crowdOverLattice), their rows as offsets in
    // tolerances; the fourth float (the first texture coordinate) must match bit for bit. In crowds with copies every
    // seventh row repeats an earlier one exactly.
    const float tolerance = 1e-5f;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Builds count rows from row(i). With copies, every row where i % 7 == 6 is instead a random
    // earlier row; such an i is at least six, so rows is never empty.
    const auto crowd = [&](int count, bool copies, auto row) {
        std::vector<std::array<float, 5>> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(copies && i % 7 == 6 ? rows[random() % rows.size()] : row(i));
        return rows;
    };
    struct Case {
        const char* what;
        std::vector<std::array<float, 5>> crowd;
    };
    // Offsets of 0.4 put any two rows within 0.8 tolerances in those floats, and 0.8 offsets allow
    // 1.6. A fourth float of i keeps each row apart unless it is copied. The line steps 0.6
    // tolerances, so neighbours match but rows two apart do not.
    const Case cases[] = {
        {"a few within the tolerance", crowd(30, true, [&](int) {
             return std::array<float, 5>{0.4f * unit(random), 0.4f * unit(random), 0.4f * unit(random), 0.0f,
                                         0.4f * unit(random)};
         })},
        {"hundreds within the tolerance", crowd(700, true, [&](int) {
             return std::array<float, 5>{0.4f * unit(random), 0.4f * unit(random), 0.4f * unit(random), 0.0f,
                                         0.4f * unit(random)};
         })},
        {"one place, texture sets apart", crowd(1000, true, [&](int i) {
             return std::array<float, 5>{0.4f * unit(random), 0.4f * unit(random), 0.4f * unit(random), float(i),
                                         0.0f};
         })},
        {"wider than the tolerance, two kinds of texture set", crowd(800, true, [&](int) {
             return std::array<float, 5>{0.8f * unit(random), 0.8f * unit(random), 0.8f * unit(random),
                                         float(random() % 2), 0.4f * unit(random)};
         })},
        {"a line across the corner, each within the tolerance of the next", crowd(400, true, [&](int i) {
             const float along = 0.6f * float(i - 200);
             return std::array<float, 5>{along, along, along, 0.0f, 0.0f};
         })},
    };
    for (const Case& c : cases) {
        const std::vector<float> data = test::crowdOverLattice(64, tolerance, c.crowd);
        const uint32_t stride = 5;
        const size_t n = data.size() / stride;
        std::vector<uint32_t> indices(n);
        std::iota(indices.begin(), indices.end(), 0u);
        // The shuffled indices use every vertex, so only claims count.
        std::shuffle(indices.begin(), indices.end(), random);
        ReferenceWeld expected;
        ASSERT_NO_FATAL_FAILURE(
            weldAsThePlainScan(data, positionAndTexture(), stride, indices, tolerance, c.what, expected));
        // Exact copies make up one row in seven, which is more than the eighth required, and each
        // is claimed at least once.
        EXPECT_GT(expected.result, c.crowd.size() / 8) << c.what;
    }
}

// Crowds of 600 vertices whose positions all lie within the tolerance 0.25 of each other and whose other floats tell
// them apart. Values on steps of 0.125 make differences of exactly the tolerance; every fifth vertex repeats an
// earlier one, and so does every vertex past the first `distinct`.
struct CrowdAtOnePlace {
    const char* what;
    std::vector<uint8_t> layout;  // floats per attribute, in semantic order
    std::vector<float> data;
};

// Every call seeds its own generator with 11, so both tests that call this get the same crowds.
std::vector<CrowdAtOnePlace> crowdsAtOnePlace() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Returns a random multiple of 0.125 from -most/8 to most/8; steps(8), for example, gives 17
    // values from -1 to 1.
    const auto steps = [&](int most) { return 0.125f * float(int(random() % (2 * most + 1)) - most); };
    // Positions come from 0, 0.125 and 0.25, so any two lie at most the tolerance apart, and
    // value(i, k) fills only the floats from index 3 on.
    const auto crowd = [&](const char* what, std::vector<uint8_t> layout, auto value, int distinct = 600) {
        const uint32_t stride = std::accumulate(layout.begin(), layout.end(), 0u);
        std::vector<float> data;
        for (int i = 0; i < 600; ++i) {
            // Copy rows repeat a random earlier vertex that starts (random() % i) * stride floats
            // in, and i is never 0 on this path.
            if (i % 5 == 4 || i >= distinct) {
                const size_t from = random() % size_t(i) * stride;
                data.insert(data.end(), data.begin() + from, data.begin() + from + stride);
                continue;
            }
            for (uint32_t k = 0; k < stride; ++k)
                data.push_back(k < 3 ? 0.125f * float(random() % 3) : value(i, k));
        }
        return CrowdAtOnePlace{what, std::move(layout), std::move(data)};
    };
    // The layouts and values vary which float tells vertices apart: the bitwise fourth float, the
    // last float, many floats at once, or a chain along the fifth float. The last crowd adds NaN,
    // infinities and signed zeros.
    return {
        crowd("normals and texture coordinates on steps of half the tolerance", {3, 3, 2},
              [&](int, uint32_t) { return steps(8); }),
        crowd("random normals and texture coordinates", {3, 3, 2}, [&](int, uint32_t) { return unit(random); }),
        crowd("only the last float differs", {3, 3, 2}, [&](int, uint32_t k) { return k == 7 ? steps(40) : 0.5f; }),
        crowd("a control index and a texture set", {4, 2}, [&](int, uint32_t k) {
            // 0 and -0 are equal as numbers but differ in the bit-for-bit fourth float.
            const float controls[] = {0.0f, -0.0f, 1.0f, 2.0f};
            return k == 3 ? controls[random() % 4] : steps(4);
        }),
        crowd("copies of twenty vertices", {3, 3, 2}, [&](int, uint32_t k) { return k < 6 ? 0.5f : steps(1); }, 20),
        crowd("only the fourth float differs", {4}, [&](int i, uint32_t) { return float(i % 300); }),
        crowd("the fourth float 0 or -0, many alike in the rest", {3, 3},
              [&](int, uint32_t k) { return k != 3 ? 0.5f : random() % 2 ? 0.0f : -0.0f; }),
        crowd("a line: each within the tolerance of the next", {3, 2},
              [&](int i, uint32_t k) { return k == 3 ? 0.0f : 0.125f * float(i); }),
        crowd("NaN, infinities and signed zeros among the normals", {3, 3, 2}, [&](int, uint32_t) {
            const float odd[] = {nan, infinity, -infinity, -0.0f, 0.0f};
            const uint32_t r = random() % 10;
            return r < 5 ? odd[r] : steps(4);
        }),
    };
}

// All vertices are used, so the count is claims alone. At infinite tolerance, only the fourth
// float's bits, NaN and equal infinities keep vertices apart; at tolerance 0, only equal floats
// match.
TEST(WeldMesh, MatchesThePlainScanOnCrowdsAtOnePlace) {
    std::mt19937 random(13);
    for (const CrowdAtOnePlace& c : crowdsAtOnePlace()) {
        const uint32_t stride = std::accumulate(c.layout.begin(), c.layout.end(), 0u);
        model::VertexFormat format;
        for (size_t semantic = 0; semantic < c.layout.size(); ++semantic)
            format[uint32_t(semantic)] = c.layout[semantic];
        const size_t n = c.data.size() / stride;
        std::vector<uint32_t> indices(n);
        std::iota(indices.begin(), indices.end(), 0u);
        std::shuffle(indices.begin(), indices.end(), random);
        for (const float tolerance : {0.25f, 0.0f, std::numeric_limits<float>::infinity()}) {
            const std::string what = std::string(c.what) + ", tolerance " + std::to_string(tolerance);
            ReferenceWeld expected;
            ASSERT_NO_FATAL_FAILURE(weldAsThePlainScan(c.data, format, stride, indices, tolerance, what, expected));
        }
    }
}

TEST(WeldMesh, MatchesThePlainScanOnAFanOnATinySphere) {
    // A smoothed fan from the centre of a sphere of radius 1e-6 to points over it, as unwelded triangles: every
    // position is within the tolerance, the normals (the points' directions) and texture coordinates differ, some
    // by less than the tolerance.
    const int points = 2000;
    std::vector<float> data;
    const auto rim = [&](int i) {
        // z spreads evenly from 1 - 1/points to -1 + 1/points while the angle turns by a fixed
        // step per point, so every direction has unit length.
        const double z = 1.0 - (2.0 * i + 1.0) / points, ring = std::sqrt(1.0 - z * z), angle = 2.39996323 * i;
        const float d[3] = {float(ring * std::cos(angle)), float(ring * std::sin(angle)), float(z)};
        // The position is the direction shrunk to 1e-6, so all positions lie within 2e-6 of one
        // another. The normal is the direction itself, and its x falls fourth, so it is compared
        // bitwise. The first texture coordinate takes seven values 4e-6 apart.
        data.insert(data.end(), {1e-6f * d[0], 1e-6f * d[1], 1e-6f * d[2], d[0], d[1], d[2],
                                 float(i % 7) * 4e-6f, 1.0f});
    };
    // Each step writes the centre and three rim points, i, i + 1 and i / 2, so every rim point
    // recurs as an exact copy.
    for (int i = 0; i < points; ++i) {
        data.insert(data.end(), {0, 0, 0, 0, 0, 1, 0.5f, 0});
        rim(i);
        rim((i + 1) % points);
        rim(i / 2);
    }
    model::VertexFormat format;
    format[Position0] = 3;
    format[Normal0] = 3;
    format[TexCoord0] = 2;
    std::vector<uint32_t> indices(data.size() / 8);
    std::iota(indices.begin(), indices.end(), 0u);
    ReferenceWeld expected;
    ASSERT_NO_FATAL_FAILURE(weldAsThePlainScan(data, format, 8, indices, 1e-5f, "fan", expected));
    // Exact repeats alone give 1999 centre copies and 4000 extra rim appearances, each claimed at
    // least once, which is well above the 4000 required.
    EXPECT_GT(expected.result, uint32_t(2 * points));
}

// Query results come in no set order, so they are sorted before being compared with a scan of
// every vertex under the same rule.
TEST(VertexKdTree, FindsExactlyTheMatchingVertices) {
    std::mt19937 random(3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const uint32_t stride = 5;
    std::vector<float> data(400 * stride);
    for (float& f : data)
        f = random() % 25 == 0 ? nan : float(int(random() % 3)) * 0.5f + float(int(random() % 2)) * 0.3f;
    const kx::vector<float> interleaved(data.begin(), data.end());
    const model::VertexKdTree tree(interleaved, stride);
    for (size_t q = 0; q < 400; ++q) {
        kx::vector<uint32_t> found;
        tree.findWithin(&data[q * stride], 0.35f, found);
        std::vector<uint32_t> sorted(found.begin(), found.end());
        std::sort(sorted.begin(), sorted.end());
        std::vector<uint32_t> expected;
        for (uint32_t v = 0; v < 400; ++v) {
            if (referenceMatch(&data[v * stride], &data[q * stride], stride, 0.35f))
                expected.push_back(v);
        }
        ASSERT_EQ(sorted, expected) << q;
    }
}

// The tree is built once per crowd and queried at all three tolerances.
TEST(VertexKdTree, FindsExactlyTheMatchingVerticesOfACrowdAtOnePlace) {
    for (const CrowdAtOnePlace& c : crowdsAtOnePlace()) {
        const uint32_t stride = std::accumulate(c.layout.begin(), c.layout.end(), 0u);
        const size_t n = c.data.size() / stride;
        const model::VertexKdTree tree(kx::vector<float>(c.data.begin(), c.data.end()), stride);
        for (const float tolerance : {0.25f, 0.0f, std::numeric_limits<float>::infinity()}) {
            for (size_t q = 0; q < n; ++q) {
                kx::vector<uint32_t> found;
                tree.findWithin(&c.data[q * stride], tolerance, found);
                std::vector<uint32_t> sorted(found.begin(), found.end());
                std::sort(sorted.begin(), sorted.end());
                std::vector<uint32_t> expected;
                for (uint32_t v = 0; v < n; ++v) {
                    if (referenceMatch(&c.data[v * stride], &c.data[q * stride], stride, tolerance))
                        expected.push_back(v);
                }
                ASSERT_EQ(sorted, expected) << c.what << ", tolerance " << tolerance << ", vertex " << q;
            }
        }
    }
}

// Each test builds a scene under model.root, and material gives render nodes a three-float
// position format.
class WeldVertices : public ::testing::Test {
protected:
    test::ModelBuilder model;
    kx::Ptr<model::PropertiesSet> material = test::material(test::format({{Position0, 3}}));
};

TEST_F(WeldVertices, WeldsMeshesAndDropsWhatHasNoFacesLeft) {
    // Welding collapses the second triangle: one degenerate face.
    auto kept = model.render(material, test::vertices({{Position0, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1.000001f, 0, 0}}}),
                             {0, 1, 2, 1, 3, 1});
    // Only a degenerate triangle: dropped after the weld.
    auto collapsed = model.render(material, test::vertices({{Position0, 3, {0, 0, 0, 0, 0, 0, 0, 0, 1e-6f}}}),
                                  {0, 1, 2});
    // With no indices, its single vertex is unused and the node is dropped.
    auto unindexed = model.render(material, test::vertices({{Position0, 3, {0, 0, 0}}}), {});
    // A lights node with no lights is dropped, while one with a light stays.
    auto dark = test::make<model::FakeOmniLightsNode>();
    auto lit = test::make<model::FakeOmniLightsNode>();
    lit->setLights(kx::vector<model::FakeOmniLight>(1));
    model.root->addRenderNode(dark);
    model.root->addRenderNode(lit);

    // Vertex 2 is unused and vertex 3 merges into vertex 0, leaving the face (0, 1, 0) degenerate,
    // so the shell goes. The segments node, never given segments, goes too.
    auto shell = model.shell(test::vertices({{Position0, 3, {0, 0, 0, 1, 0, 0, 7, 7, 7, 0, 0, 0}}}), {0, 1, 3});
    auto emptyShell = model.shell(test::vertices({{Position0, 3, {0, 0, 0}}}), {});
    auto segments = test::make<model::SegmentsNode>();
    model.root->addShellNode(segments);

    const auto [welded, degenerate] = model::weldVertices(model.root.get(), 1e-5f);
    // kept: 1 merge; collapsed: 2 merges; unindexed: 1 unused; shell: 1 unused + 1 merge; emptyShell: 1 unused.
    EXPECT_EQ(welded, 7u);
    // kept: 1, collapsed: 1 (the only face), shell: 1.
    EXPECT_EQ(degenerate, 3u);
    // Surviving nodes keep their order: kept, then lit.
    ASSERT_EQ(model.root->renderNodes.size(), 2u);
    EXPECT_EQ(model.root->renderNodes[0].get(), kept.get());
    EXPECT_EQ(model.root->renderNodes[1].get(), lit.get());
    // The collapsed second triangle is removed.
    EXPECT_EQ(list(kept->indexData.indices), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(kept->vertices.getVertexCount(), 3u);
    EXPECT_TRUE(model.root->shellNodes.empty());
}

TEST_F(WeldVertices, SkinsAreWeldedSegmentsAndSkinShellsLeftAlone) {
    // Vertex 1 repeats vertex 0 and is merged: one weld, indices renumbered from {0, 2, 3, 1, 2,
    // 3}, and no face degenerate.
    auto skin = model.render<model::SkinNode>(material, test::vertices({{Position0, 3, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}}}),
                                             {0, 2, 3, 1, 2, 3});
    auto segments = test::make<model::SegmentsNode>();
    segments->setSegments({model::Segment{{0, 0, 0}, {0, 0, 0}}});
    model.root->addShellNode(segments);
    // Its first two vertices coincide, which would weld and leave its only face degenerate, yet it
    // keeps all three vertices and its place.
    auto skinShell = test::make<model::ShellSkinNode>();
    skinShell->vertices = test::vertices({{Position0, 3, {0, 0, 0, 0, 0, 0, 5, 5, 5}}});
    skinShell->indexData = triangles({0, 1, 2});
    model.root->addShellNode(skinShell);

    const auto result = model::weldVertices(model.root.get(), 1e-5f);
    EXPECT_EQ(result.first, 1u);
    EXPECT_EQ(result.second, 0u);
    EXPECT_EQ(skin->vertices.getVertexCount(), 3u);
    EXPECT_EQ(list(skin->indexData.indices), (std::vector<uint32_t>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(segments->segments.size(), 1u);
    EXPECT_EQ(skinShell->vertices.getVertexCount(), 3u);
    EXPECT_EQ(model.root->shellNodes.size(), 2u);
}

}  // namespace
