#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "meshes/corner_cache.h"
#include "distinct_corners.h"
#include "meshes/export_vertex_grid.h"
#include "meshes/export_vertex_weld.h"
#include "kx/radix_sort.h"
#include "settings/user_settings.h"

namespace {

// Each test chooses the smoothing mode; the process-wide setting is put back afterwards.
class WeldTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = UserSettings::instance().getSmoothNormals(); }
    void TearDown() override { UserSettings::instance().setSmoothNormals(saved_); }
    static void smoothing(std::uint32_t mode) { UserSettings::instance().setSmoothNormals(mode); }

private:
    std::uint32_t saved_ = 0;
};

ExportVertex record(float x, float y, float z, std::uint32_t group = 0) {
    ExportVertex v;
    v.position.set(x, y, z);
    v.setNormal(0, 0, 1);
    v.texCoords = {{x, y}};
    v.smoothingGroup = group;
    return v;
}

std::vector<std::uint32_t> plain(const ExportIndices& indices) { return {indices.begin(), indices.end()}; }

// Two triangles over the square (0,0)-(1,1) sharing the edge (1,0)-(0,1).
ExportVertices twoTriangles(std::uint32_t group1, std::uint32_t group2) {
    return {record(0, 0, 0, group1), record(1, 0, 0, group1), record(0, 1, 0, group1),
            record(1, 0, 0, group2), record(1, 1, 0, group2), record(0, 1, 0, group2)};
}

TEST_F(WeldTest, SharedCornersMergeIntoTheFirstTriangles) {
    smoothing(0);
    ExportVertices records = twoTriangles(1, 2);  // groups ignored when smoothing is off
    ExportIndices indices = {0, 1, 2, 3, 4, 5};
    weldExportVertices(records, indices);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(plain(indices), (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
    EXPECT_EQ(records[3].position, osg::Vec3f(1, 1, 0));
}

TEST_F(WeldTest, SmoothingGroupsKeepCornersApartUnlessSmoothingIsOff) {
    for (std::uint32_t mode : {1u, 2u, 3u}) {
        smoothing(mode);
        ExportVertices records = twoTriangles(1, 2);
        ExportIndices indices = {0, 1, 2, 3, 4, 5};
        weldExportVertices(records, indices);
        EXPECT_EQ(records.size(), 6u) << mode;
        EXPECT_EQ(plain(indices), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5})) << mode;
    }
}

TEST_F(WeldTest, EqualityHonoursTheToleranceInEveryComponent) {
    smoothing(1);
    const ExportVertex base = record(1, 2, 3, 4);
    struct Case {
        const char* what;
        void (*change)(ExportVertex&);
        bool equal;
    };
    const Case cases[] = {
        {"position within", [](ExportVertex& v) { v.position.y() += 0.5e-5f; }, true},
        {"position beyond", [](ExportVertex& v) { v.position.y() += 2e-5f; }, false},
        {"morph position", [](ExportVertex& v) { v.morphPosition.x() = 2e-5f; }, false},
        {"normal", [](ExportVertex& v) { v.normal.z() -= 2e-5f; }, false},
        {"morph normal", [](ExportVertex& v) { v.morphNormal.z() = 2e-5f; }, false},
        {"u", [](ExportVertex& v) { v.texCoords[0].x() += 2e-5f; }, false},
        {"v within", [](ExportVertex& v) { v.texCoords[0].y() += 0.5e-5f; }, true},
        {"set count", [](ExportVertex& v) { v.texCoords.push_back(v.texCoords[0]); }, false},
        {"smoothing group", [](ExportVertex& v) { v.smoothingGroup = 8; }, false},
        {"skin data", [](ExportVertex& v) { v.boneWeights = {1, 0, 0, 0}, v.boneIndices = {3, 0, 0, 0}; }, true},
    };
    for (const Case& c : cases) {
        ExportVertex changed = base;
        c.change(changed);
        EXPECT_EQ(exportVerticesEqual(base, changed), c.equal) << c.what;
        EXPECT_EQ(exportVerticesEqual(changed, base), c.equal) << c.what;
    }
}

TEST_F(WeldTest, TheLaterClaimOnARecordWins) {
    smoothing(0);
    // 0 ~ 2 and 1 ~ 2, but 0 and 1 are 1.6e-5 apart.
    ExportVertices records = {record(0, 0, 0), record(1.6e-5f, 0, 0), record(0.8e-5f, 0, 0)};
    for (ExportVertex& v : records)
        v.texCoords.clear();
    ASSERT_FALSE(exportVerticesEqual(records[0], records[1]));
    ExportIndices indices = {0, 1, 2};
    weldExportVertices(records, indices);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(plain(indices), (std::vector<std::uint32_t>{0, 1, 1}));
    EXPECT_EQ(records[1].position.x(), 1.6e-5f);  // the survivor keeps its own values
}

TEST_F(WeldTest, UnusedRecordsAreDroppedAndIndicesLowered) {
    smoothing(0);
    ExportVertices records = {record(0, 0, 0), record(5, 5, 5), record(1, 0, 0), record(2, 0, 0), record(9, 9, 9)};
    ExportIndices indices = {0, 2, 3, 3, 2, 0};
    EXPECT_EQ(removeUnusedExportVertices(records, indices), 2u);
    EXPECT_EQ(plain(indices), (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 0}));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].position, osg::Vec3f(2, 0, 0));

    ExportVertices none;
    ExportIndices noIndices;
    weldExportVertices(none, noIndices);
    EXPECT_TRUE(none.empty() && noIndices.empty());

    ExportIndices outside = {0, 3};
    ExportVertices three = {record(0, 0, 0), record(1, 0, 0), record(2, 0, 0)};
    try {
        weldExportVertices(three, outside);
        ADD_FAILURE() << "an index past the records was accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<bool> subscript");
    }
}

// The weld's result by comparing every pair, as a reference for the tree.
void plainScanWeld(ExportVertices& records, ExportIndices& indices) {
    removeUnusedExportVertices(records, indices);
    const std::size_t n = records.size();
    std::vector<std::size_t> target(n);
    std::vector<bool> merged(n, false);
    for (std::size_t i = 0; i < n; ++i)
        target[i] = i;
    for (std::size_t i = 0; i < n; ++i) {
        if (merged[i])
            continue;
        for (std::size_t j = i + 1; j < n; ++j)
            if (exportVerticesEqual(records[i], records[j]))
                merged[j] = true, target[j] = i;
    }
    std::vector<std::uint32_t> number(n);
    ExportVertices kept;
    for (std::size_t i = 0; i < n; ++i) {
        if (merged[i])
            continue;
        number[i] = std::uint32_t(kept.size());
        kept.push_back(records[i]);
    }
    for (std::uint32_t& index : indices)
        index = number[target[index]];
    records = kept;
}

TEST_F(WeldTest, TreeAgreesWithAPlainScanOnRandomMeshes) {
    std::mt19937 random(25);
    for (std::uint32_t mode : {0u, 1u}) {
        smoothing(mode);
        for (int round = 0; round < 20; ++round) {
            // Few distinct values, each jittered below or just above the tolerance, so that chains form.
            std::uniform_int_distribution<int> grid(0, 2), group(1, 2), pick(0, 299);
            std::uniform_real_distribution<float> jitter(-1.2e-5f, 1.2e-5f);
            ExportVertices records;
            for (int i = 0; i < 300; ++i) {
                ExportVertex v;
                v.position.set(grid(random) + jitter(random), grid(random) + jitter(random), float(grid(random)));
                v.setNormal(0, float(grid(random)), 1);
                v.normal.x() += jitter(random);
                v.texCoords = {{float(grid(random)) * 0.5f, 0}};
                v.smoothingGroup = std::uint32_t(group(random));
                if (i % 97 == 5)
                    v.position.y() = std::nanf("");  // equal to nothing, not even itself
                records.push_back(v);
            }
            ExportIndices indices;
            for (int i = 0; i < 270; ++i)
                indices.push_back(std::uint32_t(pick(random)));  // leaves some records unused
            ExportVertices expectedRecords = records;
            ExportIndices expectedIndices = indices;
            plainScanWeld(expectedRecords, expectedIndices);
            weldExportVertices(records, indices);
            ASSERT_EQ(records.size(), expectedRecords.size()) << mode << " " << round;
            EXPECT_EQ(plain(indices), plain(expectedIndices)) << mode << " " << round;
            for (std::size_t i = 0; i < records.size(); ++i)  // bit for bit: NaN is in the data
                ASSERT_EQ(std::memcmp(records[i].position.ptr(), expectedRecords[i].position.ptr(), 12), 0) << i;
        }
    }
}

// Layouts the weld's position grid meets: equal records split by a cell border (a line of jittered copies),
// records crowding into two spots (left to the kd tree), and far-out, huge, signed-zero and infinite coordinates.
TEST_F(WeldTest, EveryLayoutWeldsAsAPlainScan) {
    struct Layout {
        const char* what;
        int count;
        osg::Vec3f (*place)(int i, std::mt19937& random);
    };
    static std::uniform_real_distribution<float> jitter(-1.2e-5f, 1.2e-5f);
    const Layout layouts[] = {
        {"line", 2400, [](int i, std::mt19937& r) { return osg::Vec3f(float(i / 3) / 1000.0f + jitter(r), 0, 0); }},
        {"sheet", 2400,
         [](int i, std::mt19937& r) {
             return osg::Vec3f(float(i / 3 % 40) / 41.0f + jitter(r), float(i / 120) / 37.0f + jitter(r), 0.5f);
         }},
        {"crowd", 600, [](int i, std::mt19937& r) { return osg::Vec3f(float(i % 2) + jitter(r), jitter(r), 0); }},
        {"far", 600,
         [](int i, std::mt19937& r) {
             const float far[] = {1e30f, -1e30f, 4.1e9f, -0.0f, 0.0f, 1e-40f, INFINITY, 3.0f};
             return osg::Vec3f(far[i % 8] + (i % 3 == 0 ? jitter(r) : 0.0f), far[i / 8 % 8], float(i % 5));
         }},
    };
    std::mt19937 random(25);
    std::uniform_int_distribution<int> group(1, 2), coordinate(0, 1);
    smoothing(1);
    for (const Layout& layout : layouts) {
        ExportVertices records;
        ExportIndices indices;
        for (int i = 0; i < layout.count; ++i) {
            ExportVertex v;
            v.position = layout.place(i, random);
            v.setNormal(0, 0, 1);
            v.texCoords = {{float(coordinate(random)), 0}};
            v.smoothingGroup = std::uint32_t(group(random));
            records.push_back(v);
            indices.push_back(std::uint32_t(i));
        }
        ExportVertices expectedRecords = records;
        ExportIndices expectedIndices = indices;
        plainScanWeld(expectedRecords, expectedIndices);
        ASSERT_LT(expectedRecords.size(), records.size()) << layout.what;
        weldExportVertices(records, indices);
        ASSERT_EQ(records.size(), expectedRecords.size()) << layout.what;
        EXPECT_EQ(plain(indices), plain(expectedIndices)) << layout.what;
        for (std::size_t i = 0; i < records.size(); ++i)
            ASSERT_EQ(std::memcmp(records[i].position.ptr(), expectedRecords[i].position.ptr(), 12), 0) << i;
    }
}

// Crowds that the position grid leaves to the tree: a fan's rim closer than a grid cell is wide, one place shared
// by corners that differ only in a texture coordinate, a normal or a morph target, clusters of copies in mixed
// order (-0 beside 0), and a mixture of texture set counts and smoothing groups with NaN and infinite values. Values
// step by about the tolerance, so that chains form.
TEST_F(WeldTest, CrowdsWeldAsAPlainScan) {
    using Make = ExportVertex (*)(int i, std::mt19937& random);
    struct Layout {
        const char* what;
        Make make;
    };
    static std::uniform_real_distribution<float> jitter(-1.2e-5f, 1.2e-5f);
    static const auto base = [] {
        ExportVertex v;
        v.position.set(1, 2, 3);
        v.setNormal(0, 0, 1);
        v.texCoords = {{0.5f, 0.5f}};
        v.smoothingGroup = 1;
        return v;
    };
    const Layout layouts[] = {
        {"fan rim",
         [](int i, std::mt19937&) {
             ExportVertex v = base();
             const double angle = 6.283185307179586 * (i / 2) / 1000.0;  // every place twice
             v.position.set(float(0.002 * std::cos(angle)), float(0.002 * std::sin(angle)), 0.0f);
             v.texCoords = {{v.position.x(), v.position.y() + float(i % 2) * 0.9e-5f}};
             return v;
         }},
        {"texture coordinates",
         [](int i, std::mt19937& r) {
             ExportVertex v = base();
             v.texCoords = {{float(i % 400) * 0.6e-5f, jitter(r)}};
             return v;
         }},
        {"normals and morph targets",
         [](int i, std::mt19937& r) {
             ExportVertex v = base();
             v.normal.set(float(i % 300) * 0.7e-5f, 0.0f, 1.0f);
             v.morphNormal.y() = float(i % 7) * 1e-5f;
             v.morphPosition.z() = i % 5 == 0 ? jitter(r) : 0.0f;
             return v;
         }},
        {"copies",
         [](int, std::mt19937& r) {
             ExportVertex v = base();
             const int copy = int(r() % 40);
             v.position.x() += float(copy % 8) * 0.6e-5f;
             v.position.z() = copy % 3 == 0 ? (r() % 2 ? -0.0f : 0.0f) : 3.0f;
             v.texCoords[0].x() = float(copy / 8) * 0.6e-5f;
             v.smoothingGroup = 1 + std::uint32_t(copy % 2);
             return v;
         }},
        {"mixture",
         [](int i, std::mt19937& r) {
             ExportVertex v = base();
             v.position.x() = float(r() % 2) + jitter(r);
             v.position.y() = jitter(r);
             v.texCoords = {{float(r() % 2) * 0.8e-5f, 0}};
             if (r() % 3 == 0)
                 v.texCoords.push_back({jitter(r), 0});
             v.smoothingGroup = 1 + std::uint32_t(r() % 3);
             const float odd[] = {std::nanf(""), INFINITY, -INFINITY};
             if (i % 61 == 7)
                 v.position.y() = odd[r() % 3];
             if (i % 67 == 9)
                 v.normal.x() = odd[r() % 3];
             if (i % 71 == 11)
                 v.texCoords.back().y() = odd[r() % 3];
             return v;
         }},
    };
    std::mt19937 random(50);
    for (std::uint32_t mode : {0u, 1u}) {
        smoothing(mode);
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(testing::Message() << layout.what << ", smoothing " << mode);
            ExportVertices records;
            ExportIndices indices;
            for (int i = 0; i < 2000; ++i) {
                records.push_back(layout.make(i, random));
                indices.push_back(std::uint32_t(i));
            }
            ASSERT_FALSE(findEqualRecordPairs(records).has_value());  // the tree's case
            ExportVertices expectedRecords = records;
            ExportIndices expectedIndices = indices;
            plainScanWeld(expectedRecords, expectedIndices);
            ASSERT_LT(expectedRecords.size(), records.size());
            weldExportVertices(records, indices);
            ASSERT_EQ(records.size(), expectedRecords.size());
            EXPECT_EQ(plain(indices), plain(expectedIndices));
            for (std::size_t i = 0; i < records.size(); ++i) {
                ASSERT_EQ(std::memcmp(records[i].position.ptr(), expectedRecords[i].position.ptr(), 12), 0) << i;
                ASSERT_EQ(records[i].texCoords.size(), expectedRecords[i].texCoords.size()) << i;
            }
        }
    }
}

// The tree finds for any query what comparing with every record finds: the records themselves, and queries that
// differ from all of them in a value they share (a morph target), in the number of texture sets, in the sign of a
// zero, or hold a NaN or an infinity.
TEST_F(WeldTest, TreeFindsWhatComparingWithEveryRecordFinds) {
    std::mt19937 random(51);
    std::uniform_real_distribution<float> jitter(-1.2e-5f, 1.2e-5f);
    for (std::uint32_t mode : {0u, 1u}) {
        smoothing(mode);
        ExportVertices records;
        for (int i = 0; i < 800; ++i) {
            ExportVertex v;
            v.position.set(float(random() % 3) * 1e-5f + jitter(random), 0.0f, i % 9 == 0 ? -0.0f : 0.0f);
            v.setNormal(0, 0, 1);
            v.texCoords = {{jitter(random), float(random() % 2)}};
            if (i % 4 == 0)
                v.texCoords.push_back({0, jitter(random)});
            v.smoothingGroup = 1 + std::uint32_t(random() % 2);
            records.push_back(v);
        }
        ExportVertices queries = records;
        for (int i = 0; i < 40; ++i) {
            ExportVertex q = records[std::size_t(i) * 17];
            switch (i % 5) {
            case 0: q.morphPosition.x() = 0.5e-5f * float(i % 3); break;
            case 1: q.texCoords.push_back({0, 0}), q.texCoords.push_back({0, 0}); break;
            case 2: q.position.z() = -q.position.z(); break;
            case 3: q.position.y() = std::nanf(""); break;
            default: q.normal.z() = INFINITY; break;
            }
            queries.push_back(q);
        }
        const ExportVertexKdTree tree(records);
        for (std::size_t q = 0; q < queries.size(); ++q) {
            ExportIndices found;
            tree.findEqual(queries[q], found);
            std::vector<std::uint32_t> expected;
            for (std::uint32_t j = 0; j < records.size(); ++j)
                if (exportVerticesEqual(records[j], queries[q]))
                    expected.push_back(j);
            std::vector<std::uint32_t> sorted = plain(found);
            std::sort(sorted.begin(), sorted.end());
            ASSERT_EQ(sorted, expected) << "smoothing " << mode << ", query " << q;
        }
    }
}

// Corners gathered through DistinctCorners and then welded give the vertices of welding every corner, the skin
// weights of the first corner of each vertex included.
TEST_F(WeldTest, GatheringDistinctCornersDoesNotChangeTheWeld) {
    std::mt19937 random(8);
    for (std::uint32_t mode : {0u, 1u}) {
        smoothing(mode);
        for (int round = 0; round < 20; ++round) {
            // A small pool of corners, each picked many times; copies differ only in their skin weights.
            std::uniform_int_distribution<int> grid(0, 2), group(1, 2), pick(0, 39);
            std::uniform_real_distribution<float> jitter(-1.2e-5f, 1.2e-5f);
            ExportVertices pool;
            for (int i = 0; i < 40; ++i) {
                ExportVertex v;
                v.position.set(grid(random) + jitter(random), float(grid(random)), i % 7 == 3 ? -0.0f : 0.0f);
                v.setNormal(0, float(grid(random)), 1);
                v.texCoords = {{float(grid(random)) * 0.5f, jitter(random)}, {0, float(grid(random))}};
                v.smoothingGroup = std::uint32_t(group(random));
                if (i % 13 == 4)
                    v.morphNormal.z() = std::nanf("");
                pool.push_back(v);
            }
            ExportVertices all;
            ExportVertices distinctRecords;
            ExportIndices allIndices;
            ExportIndices distinctIndices;
            DistinctCorners distinct(distinctRecords);
            for (std::uint32_t i = 0; i < 300; ++i) {
                ExportVertex corner = pool[std::size_t(pick(random))];
                corner.boneWeights[0] = float(i);
                allIndices.push_back(std::uint32_t(all.size()));
                all.push_back(corner);
                distinctIndices.push_back(distinct.add(std::move(corner)));
            }
            ASSERT_LT(distinctRecords.size(), all.size());
            weldExportVertices(all, allIndices);
            weldExportVertices(distinctRecords, distinctIndices);
            ASSERT_EQ(distinctRecords.size(), all.size()) << mode << " " << round;
            EXPECT_EQ(plain(distinctIndices), plain(allIndices)) << mode << " " << round;
            for (std::size_t i = 0; i < all.size(); ++i) {
                EXPECT_EQ(std::memcmp(distinctRecords[i].position.ptr(), all[i].position.ptr(), 12), 0) << i;
                EXPECT_EQ(distinctRecords[i].boneWeights, all[i].boneWeights) << i;
            }
        }
    }
}

// The corner cache keeps the records DistinctCorners keeps, in the same order, and gives every corner the same
// index, while building a record only for sources it has not seen: vertices that share positions, normals and
// texture values that repeat under other names, corners it may not share (a face's own normal) and a NaN. The
// large mesh names enough vertices for the positions to be sorted in passes, not in one comparison sort; the
// crowded one has all its vertices at one position, with hundreds of texture values.
TEST_F(WeldTest, CornerCacheKeepsWhatDistinctCornersKeeps) {
    static const osg::Vec3f kNormals[4] = {{0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    static const osg::Vec2f kTexCoords[4] = {{0, 0}, {1, 0}, {0, 0}, {0.5f, 1}};
    struct Size {
        int vertices, spots, faces, textureVertices;
    };
    std::mt19937 random(12);
    std::uniform_int_distribution<int> pick(0, 3), group(1, 2);
    for (int round = 0; round < 24; ++round) {
        const Size size = round < 20   ? Size{30, 8, 60, 4}
                          : round < 22 ? Size{1500, 300, 600, 4}
                                       : Size{900, 1, 3000, 400};
        std::uniform_int_distribution<int> spot(0, size.spots - 1), vertex(0, size.vertices - 1),
            texture(0, size.textureVertices - 1);
        Mesh mesh;
        mesh.setNumVerts(size.vertices);
        for (int v = 0; v < size.vertices; ++v)
            mesh.verts[v] = Point3(float(spot(random)), v == 13 ? NAN : 0.0f, -0.0f);
        mesh.setNumFaces(size.faces);
        for (Face& face : mesh.faces)
            face.setVerts(vertex(random), vertex(random), vertex(random));

        ExportVertices cached, reference;
        ExportIndices cachedIndices, referenceIndices;
        CornerCache cache(mesh, MaterialFaces{}, 1, cached);
        DistinctCorners distinct(reference);
        int built = 0;
        for (int f = 0; f < size.faces; ++f) {
            for (int k = 2; k >= 0; --k) {
                const std::uint32_t v = mesh.faces[f].v[k];
                const int normal = pick(random);
                const std::uint32_t textureVertex = std::uint32_t(texture(random));
                const bool shareable = pick(random) != 0;
                ExportVertex record;
                record.position.set(mesh.verts[v].x, mesh.verts[v].y, mesh.verts[v].z);
                record.normal = kNormals[normal];
                // Past the first four, each value twice under two names.
                record.texCoords = {textureVertex < 4 ? kTexCoords[textureVertex]
                                                      : osg::Vec2f(float(textureVertex / 2), 0.25f)};
                record.smoothingGroup = std::uint32_t(group(random));
                record.boneWeights[0] = float(3 * f + k);  // the first corner's weights stay
                const CornerSources sources{v, shareable ? &kNormals[normal] : nullptr, record.smoothingGroup,
                                            &textureVertex};
                referenceIndices.push_back(distinct.add(ExportVertex(record)));
                std::uint32_t index = shareable ? cache.find(sources) : CornerCache::kUnknown;
                if (index == CornerCache::kUnknown) {
                    cached.push_back(std::move(record));
                    index = cache.keepLast(sources, shareable);
                    ++built;
                }
                cachedIndices.push_back(index);
            }
        }
        EXPECT_LT(built, 3 * size.faces) << round;
        EXPECT_EQ(plain(cachedIndices), plain(referenceIndices)) << round;
        ASSERT_EQ(cached.size(), reference.size()) << round;
        for (std::size_t i = 0; i < cached.size(); ++i) {
            EXPECT_EQ(std::memcmp(cached[i].position.ptr(), reference[i].position.ptr(), 12), 0) << i;
            EXPECT_EQ(cached[i].normal, reference[i].normal) << i;
            EXPECT_EQ(cached[i].texCoords[0], reference[i].texCoords[0]) << i;
            EXPECT_EQ(cached[i].boneWeights, reference[i].boneWeights) << i;
        }
    }
}

// Against a stable comparison sort: keys that differ only in low digits, only in high ones (the passes between
// are skipped), mostly alike, all alike, and keys sorted by their low bits only; long arrays and short ones.
TEST(RadixSortTest, OrdersByKeyKeepingTheOrderOfEqualKeys) {
    struct Item {
        std::uint64_t key = 0;
        std::uint32_t order = 0;
    };
    std::mt19937_64 random(3);
    struct Keys {
        std::uint64_t mask;
        std::uint32_t every;  // the other keys are 0
        int bits;
        std::uint32_t count;
    };
    const Keys cases[] = {{0x7ull, 1, 64, 5000},         {0xF000'0000'0000'0003ull, 1, 64, 5000},
                          {~0ull, 1, 64, 5000},          {~0ull, 97, 64, 5000},
                          {0, 1, 64, 5000},              {0x1'FFFF'FFFFull, 1, 33, 5000},
                          {0x7ull, 1, 64, 300},          {~0ull, 1, 64, 512},
                          {~0ull, 5, 64, 40},            {0x1'FFFF'FFFFull, 1, 33, 66},
                          {0xF000'0000'0000'0003ull, 1, 64, 1}};
    for (const auto& [mask, every, bits, count] : cases) {
        kx::vector<Item> items;
        for (std::uint32_t i = 0; i < count; ++i)
            items.push_back({i % every == 0 ? random() & mask : 0, i});
        std::vector<Item> expected(items.begin(), items.end());
        std::stable_sort(expected.begin(), expected.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
        radixSortByKey(items, bits);
        ASSERT_EQ(items.size(), expected.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            ASSERT_EQ(items[i].key, expected[i].key) << std::hex << mask << " " << i;
            ASSERT_EQ(items[i].order, expected[i].order) << std::hex << mask << " " << i;
        }
    }
}

}  // namespace
