// The seam clusters found through the grid are those of the scan over every two nodes and every two of their
// vertices, cluster for cluster and member for member, on scenes of many kinds of seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "meshes/seam_clusters.h"

namespace {

bool samePlace(const osg::Vec3d& a, const osg::Vec3d& b) {
    return std::fabs(a.x() - b.x()) <= 0.001 && std::fabs(a.y() - b.y()) <= 0.001 && std::fabs(a.z() - b.z()) <= 0.001;
}

// The scan itself: every node pair whose boxes touch, every vertex pair of theirs, every cluster so far.
kx::vector<SeamCluster> scanned(const kx::vector<SeamNode>& nodes) {
    kx::vector<SeamCluster> clusters;
    for (std::uint32_t ia = 0; ia < nodes.size(); ++ia) {
        const SeamNode& A = nodes[ia];
        for (std::uint32_t ib = ia + 1; ib < nodes.size(); ++ib) {
            const SeamNode& B = nodes[ib];
            bool touch = true;
            for (int axis = 0; axis < 3; ++axis)
                touch = touch && std::max(A.min[axis], B.min[axis]) <= std::min(A.max[axis], B.max[axis]);
            if (!touch || (A.bits & B.bits) == 0 || A.group != B.group)
                continue;
            for (std::uint32_t va = 0; va < A.vertices.size(); ++va)
                for (std::uint32_t vb = 0; vb < B.vertices.size(); ++vb) {
                    const SeamVertex& a = A.vertices[va];
                    const SeamVertex& b = B.vertices[vb];
                    if ((a.bits & b.bits) == 0 || !samePlace(a.position, b.position))
                        continue;
                    auto found = std::find_if(clusters.begin(), clusters.end(), [&](const SeamCluster& c) {
                        const SeamVertex& h = nodes[c.head.node].vertices[c.head.vertex];
                        return (h.bits & a.bits) != 0 && nodes[c.head.node].group == A.group &&
                               samePlace(h.position, a.position);
                    });
                    if (found != clusters.end())
                        found->members.push_back({ib, vb});
                    else
                        clusters.push_back({{ia, va}, {{ib, vb}}});
                }
        }
    }
    return clusters;
}

void expectSame(const kx::vector<SeamCluster>& found, const kx::vector<SeamCluster>& expected) {
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t c = 0; c < found.size(); ++c) {
        EXPECT_TRUE(found[c].head == expected[c].head) << "cluster " << c;
        EXPECT_TRUE(found[c].members == expected[c].members) << "cluster " << c;
    }
}

// Nodes whose vertices lie on a lattice, many in the places of others, moved by offsets about the tolerance; some
// far out, some not finite, in two levels of detail.
kx::vector<SeamNode> randomScene(std::mt19937& random, int nodeCount, double origin, double step = 1.0) {
    const double offsets[] = {0.0, 0.0, 0.0, 0.0005, -0.0009, 0.001, -0.001, 0.0011, 0.002, 0.3};
    const double inf = std::numeric_limits<double>::infinity();
    const double odd[] = {std::nan(""), inf, -inf};
    static const int otherLevel = 0;
    kx::vector<SeamNode> nodes(nodeCount);
    for (SeamNode& node : nodes) {
        const int cornerX = int(random() % 4), cornerY = int(random() % 4);
        const int count = 1 + int(random() % 8);
        for (int v = 0; v < count; ++v) {
            osg::Vec3d p(origin + step * (cornerX + int(random() % 3)), origin + step * (cornerY + int(random() % 3)),
                         origin);
            for (int axis = 0; axis < 3; ++axis)
                p[axis] += offsets[random() % std::size(offsets)];
            if (random() % 40 == 0)
                p[random() % 3] = odd[random() % 3];
            node.vertices.push_back({p, std::uint32_t(1 + random() % 7)});
        }
        node.group = random() % 4 == 0 ? &otherLevel : nullptr;
        setBoxAndBits(node);
    }
    return nodes;
}

TEST(SeamClusters, AsTheScanOverEveryPairFindsThem) {
    std::mt19937 random(1215);
    for (int round = 0; round < 300; ++round) {
        const double origin = round % 3 == 0 ? 0.0 : round % 3 == 1 ? -123456.789 : 5e11;
        const kx::vector<SeamNode> nodes = randomScene(random, 2 + round % 40, origin);
        SCOPED_TRACE(round);
        expectSame(findSeamClusters(nodes), scanned(nodes));
    }
}

// A lattice a tenth of the tolerance wide puts every vertex within the tolerance of many; far out, the step between
// two coordinates is wider than a cell of the grid, or than the tolerance.
TEST(SeamClusters, CrowdedAndFarScenesAsTheScanFindsThem) {
    std::mt19937 random(1216);
    const double origins[] = {0.0, 2.5e13, 1e14, -3e17, 1e300};
    for (int round = 0; round < 200; ++round) {
        const double origin = origins[round % 5];
        const double step = round / 5 % 2 ? 1e-4 : 1.0;
        const kx::vector<SeamNode> nodes = randomScene(random, 2 + round % 30, origin, step);
        SCOPED_TRACE(testing::Message() << "round " << round << ", origin " << origin << ", step " << step);
        expectSame(findSeamClusters(nodes), scanned(nodes));
    }
}

// A dense patch of one node (places a tenth of the tolerance apart) met along one edge by a second node, with the
// same patch again in another level of detail and once more with other smoothing bits, near the origin and far.
TEST(SeamClusters, ADensePatchMeetsItsNeighboursAsTheScanFindsThem) {
    static const int otherLevel = 0;
    for (const double origin : {0.0, 1e14, -5e15}) {
        kx::vector<SeamNode> nodes(4);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const osg::Vec3d p(origin + x * 1e-4, origin + y * 1e-4, origin);
                nodes[0].vertices.push_back({p, 1u | (x % 3 == 0 ? 2u : 0u)});
                nodes[2].vertices.push_back({p, 1});
                nodes[3].vertices.push_back({p, 4});
            }
        for (int y = 0; y < 40; ++y)
            nodes[1].vertices.push_back({osg::Vec3d(origin + 39e-4 + (y % 4) * 2e-4, origin + y * 1e-4, origin),
                                         y % 5 == 0 ? 4u : 3u});
        nodes[2].group = &otherLevel;
        for (SeamNode& node : nodes)
            setBoxAndBits(node);
        SCOPED_TRACE(origin);
        const kx::vector<SeamCluster> expected = scanned(nodes);
        ASSERT_FALSE(expected.empty());
        expectSame(findSeamClusters(nodes), expected);
    }
}

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Cells that share a key share a run of the grid, and the neighbour cells a place reaches may share one: each place
// is still met once, its clusters as the scan finds them.
TEST(SeamClusters, CellsSharingKeysAsTheScanFindsThem) {
    struct Keys {
        const char* name;
        seam_testing::CellKey key;
    };
    const Keys keys[] = {
        {"one key", [](double, double, double) { return std::uint64_t(0); }},
        {"three keys", [](double x, double y, double z) { return (bits(x) ^ bits(y) ^ bits(z)) % 3 << 62; }},
        {"one key a column", [](double x, double, double) { return bits(x) * 0x9E3779B97F4A7C15u; }},
    };
    std::mt19937 random(1217);
    for (const Keys& k : keys) {
        struct KeyInUse {
            seam_testing::CellKey previous;
            ~KeyInUse() { seam_testing::setCellKey(previous); }
        } inUse{seam_testing::setCellKey(k.key)};
        for (int round = 0; round < 60; ++round) {
            const double origin = round % 3 == 0 ? 0.0 : round % 3 == 1 ? -123456.789 : 1e14;
            const kx::vector<SeamNode> nodes = randomScene(random, 2 + round % 30, origin, round % 2 ? 1e-4 : 1.0);
            SCOPED_TRACE(testing::Message() << k.name << ", round " << round);
            expectSame(findSeamClusters(nodes), scanned(nodes));
        }
    }
}

TEST(SeamClusters, BoxesThatDoNotTouchKeepTheirSeams) {
    // The two vertices are within the tolerance, but the boxes are 0.0005 apart on x.
    kx::vector<SeamNode> nodes(2);
    nodes[0].vertices = {{{1.0, 0, 0}, 1}, {{0, 0, 0}, 1}};
    nodes[1].vertices = {{{1.0005, 0, 0}, 1}, {{2, 0, 0}, 1}};
    for (SeamNode& node : nodes)
        setBoxAndBits(node);
    nodes[0].max.x() = 1.0;
    nodes[1].min.x() = 1.0005;
    EXPECT_TRUE(findSeamClusters(nodes).empty());
    nodes[1].min.x() = 1.0;
    EXPECT_EQ(findSeamClusters(nodes).size(), 1u);
}

}  // namespace
