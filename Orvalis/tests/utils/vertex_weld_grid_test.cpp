#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "model_builders.h"
#include "utils/vertex_weld_grid.h"

namespace {

bool plainMatch(const float* a, const float* b, uint32_t stride, float tolerance) {
    for (uint32_t k = 0; k < stride; ++k) {
        if (k == 3 ? std::memcmp(a + 3, b + 3, 4) != 0 : !(std::fabs(a[k] - b[k]) <= tolerance))
            return false;
    }
    return true;
}

// Vertices spread over a strip 100 by 1, a third of them copies of earlier ones moved by a fraction of the tolerance
// up to just past it on each float, so many pairs straddle cell borders; a few coordinates are NaN or infinite.
std::vector<float> spreadVertices(std::mt19937& random, size_t count, uint32_t stride, float tolerance) {
    const float steps[] = {0.0f, 0.5f, -0.5f, 0.999f, -0.999f, 1.001f, -1.5f};
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> data(count * stride);
    for (size_t v = 0; v < count; ++v) {
        float* row = &data[v * stride];
        if (v > 0 && random() % 3 == 0) {
            std::copy_n(&data[(random() % v) * stride], stride, row);
            for (uint32_t k = 0; k < stride; ++k)
                if (k != 3)
                    row[k] += steps[random() % std::size(steps)] * tolerance;
        } else {
            for (uint32_t k = 0; k < stride; ++k)
                row[k] = k == 0   ? 100.0f * unit(random)
                         : k == 2 ? 0.05f * unit(random)
                         : k == 3 ? float(random() % 2)
                                  : unit(random);
        }
        if (random() % 97 == 0)
            row[random() % std::min<uint32_t>(stride, 3)] = random() % 2 ? std::numeric_limits<float>::quiet_NaN()
                                                                          : -std::numeric_limits<float>::infinity();
    }
    return data;
}

TEST(WeldPartners, FindsExactlyTheLaterMatchingVertices) {
    std::mt19937 random(11);
    for (const uint32_t stride : {1u, 2u, 3u, 4u, 7u}) {
        for (const float tolerance : {0.0f, 1e-5f, 2e-3f}) {
            const size_t count = 3000;
            const std::vector<float> data = spreadVertices(random, count, stride, tolerance);
            // A listed subset in shuffled order: what is found are places in the list.
            std::vector<uint32_t> order(count);
            for (uint32_t v = 0; v < count; ++v)
                order[v] = v;
            std::shuffle(order.begin(), order.end(), random);
            order.resize(count - 100);
            const kx::vector<uint32_t> listed(order.begin(), order.end());
            // Two columns, as a mesh with two attributes gives them.
            const uint32_t first = std::min<uint32_t>(stride, 2);
            std::vector<float> a, b;
            for (size_t v = 0; v < count; ++v) {
                a.insert(a.end(), &data[v * stride], &data[v * stride] + first);
                b.insert(b.end(), &data[v * stride] + first, &data[(v + 1) * stride]);
            }
            kx::vector<model::VertexColumn> columns{{a.data(), first, 0}};
            if (stride > first)
                columns.push_back({b.data(), stride - first, first});

            const std::optional<model::WeldPartners> partners =
                model::findWeldPartners(columns, stride, listed, tolerance);
            ASSERT_TRUE(partners) << stride << " " << tolerance;
            size_t pairs = 0;
            for (uint32_t place = 0; place < listed.size(); ++place) {
                std::vector<uint32_t> found(partners->of(place).begin(), partners->of(place).end());
                std::sort(found.begin(), found.end());
                std::vector<uint32_t> expected;
                for (uint32_t later = place + 1; later < listed.size(); ++later)
                    if (plainMatch(&data[listed[later] * stride], &data[listed[place] * stride], stride, tolerance))
                        expected.push_back(later);
                ASSERT_EQ(found, expected) << stride << " " << tolerance << " " << place;
                pairs += found.size();
            }
            // The copies moved within tolerance make pairs; without them the test would prove little.
            EXPECT_GT(pairs, 40u) << stride << " " << tolerance;
        }
    }
}

// Every vertex of a list of bare positions, three floats each.
std::optional<model::WeldPartners> partnersOfPoints(const std::vector<float>& positions, float tolerance) {
    kx::vector<uint32_t> listed(positions.size() / 3);
    for (uint32_t v = 0; v < listed.size(); ++v)
        listed[v] = v;
    const kx::vector<model::VertexColumn> columns{{positions.data(), 3, 0}};
    return model::findWeldPartners(columns, 3, listed, tolerance);
}

TEST(WeldPartners, FarApartAndInLineVerticesAreFoundToo) {
    struct Case {
        const char* what;
        std::vector<float> positions;  // three floats a vertex
        float tolerance;
        std::vector<std::vector<uint32_t>> partners;
    };
    const float big = 3e30f;
    const Case cases[] = {
        {"coordinates far beyond the tolerance", {big, 0, 0, -big, 0, 0, big, 0, 0, std::nextafter(big, 0.0f), 0, 0},
         1e-5f, {{2}, {}, {}, {}}},
        {"all on one line", {0, 0, 0, 1e-6f, 0, 0, 5, 0, 0, 5.000005f, 0, 0, 10, 0, 0}, 1e-5f, {{1}, {}, {3}, {}, {}}},
        {"all at one point, few", {1, 2, 3, 1, 2, 3, 1, 2, 3}, 0.0f, {{1, 2}, {2}, {}}},
        {"a tolerance far wider than the spread", {0, 0, 0, 1, 1, 1, 2, 2, 2}, 1e6f, {{1, 2}, {2}, {}}},
    };
    for (const Case& c : cases) {
        const std::optional<model::WeldPartners> partners = partnersOfPoints(c.positions, c.tolerance);
        ASSERT_TRUE(partners) << c.what;
        for (uint32_t place = 0; place < c.partners.size(); ++place) {
            std::vector<uint32_t> found(partners->of(place).begin(), partners->of(place).end());
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, c.partners[place]) << c.what << " " << place;
        }
    }
}

// Every row of five floats.
std::optional<model::WeldPartners> partnersOfRows(const std::vector<float>& rows, float tolerance) {
    kx::vector<uint32_t> listed(rows.size() / 5);
    for (uint32_t v = 0; v < listed.size(); ++v)
        listed[v] = v;
    const kx::vector<model::VertexColumn> columns{{rows.data(), 5, 0}};
    return model::findWeldPartners(columns, 5, listed, tolerance);
}

// Offsets of a crowd's rows (see test::crowdOverLattice): within `spread` tolerances of its centre on every float
// but the fourth, which matches bit for bit or not at all: that one is `apart` tolerances times the row's number.
std::vector<std::array<float, 5>> crowdOf(int count, float spread, float apart) {
    std::mt19937 random(static_cast<uint32_t>(count));
    std::uniform_real_distribution<float> within(-spread, spread);
    std::vector<std::array<float, 5>> crowd(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        for (float& offset : crowd[size_t(i)])
            offset = within(random);
        crowd[size_t(i)][3] = apart * float(i);
    }
    return crowd;
}

TEST(WeldPartners, FindsEveryPairOfASmallCrowdOverCellCorners) {
    const float tolerance = 1e-5f;
    const std::vector<float> rows = test::crowdOverLattice(64, tolerance, crowdOf(150, 0.4f, 0.0f));
    const std::optional<model::WeldPartners> partners = partnersOfRows(rows, tolerance);
    ASSERT_TRUE(partners);
    const uint32_t count = uint32_t(rows.size() / 5), lattice = 64 * 64;
    for (uint32_t place = 0; place < count; ++place) {
        std::vector<uint32_t> found(partners->of(place).begin(), partners->of(place).end());
        std::sort(found.begin(), found.end());
        std::vector<uint32_t> expected;
        for (uint32_t later = place + 1; place >= lattice && later < count; ++later)
            expected.push_back(later);
        ASSERT_EQ(found, expected) << place;
    }
}

TEST(WeldPartners, LeavesToTheTreeWhatAGridDoesNotServe) {
    std::vector<float> crowd(3 * 5000, 0.5f);
    std::vector<float> few = {0, 0, 0, 1, 1, 1};
    struct Case {
        const char* what;
        const std::vector<float>& positions;
        float tolerance;
    };
    const Case cases[] = {
        {"negative tolerance", few, -1.0f},
        {"NaN tolerance", few, std::numeric_limits<float>::quiet_NaN()},
        {"infinite tolerance", few, std::numeric_limits<float>::infinity()},
        {"thousands of vertices at one point", crowd, 1e-5f},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(partnersOfPoints(c.positions, c.tolerance)) << c.what;
    }

    // Crowds over a corner of eight cells, among 16,384 vertices: too few in any one cell to crowd it.
    struct Crowd {
        const char* what;
        std::vector<std::array<float, 5>> offsets;
    };
    const Crowd crowds[] = {
        // Every vertex is compared with every other one, though none matches.
        {"1,800 vertices at one place, texture sets apart", crowdOf(1800, 0.4f, 3.0f)},
        // Too few comparisons to crowd the grid, but each one a matching pair to store.
        {"600 vertices within the tolerance", crowdOf(600, 0.4f, 0.0f)},
    };
    for (const Crowd& c : crowds) {
        EXPECT_FALSE(partnersOfRows(test::crowdOverLattice(128, 1e-5f, c.offsets), 1e-5f)) << c.what;
    }
}

}  // namespace
