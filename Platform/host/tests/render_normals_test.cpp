// Render normals against a face-pair reference: around each vertex every two smoothed faces whose bits meet are
// joined, and each group's normal is the sum of its faces' normals in face order, normalised. The mesh must give
// exactly these bytes whatever way it finds the groups, since exported files compare byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host.h"

namespace {

std::vector<std::vector<RNormal>> pairwise_reference(const Mesh& mesh) {
    const size_t vertCount = mesh.verts.size();
    std::vector<std::vector<DWORD>> around(vertCount);
    for (DWORD f = 0; f < mesh.faces.size(); ++f) {
        const Face& face = mesh.faces[f];
        bool valid = true;
        for (DWORD v : face.v)
            valid = valid && v < vertCount;
        if (!face.smGroup || !valid)
            continue;
        for (int k = 0; k < 3; ++k)
            if ((k < 1 || face.v[k] != face.v[0]) && (k < 2 || face.v[k] != face.v[1]))
                around[face.v[k]].push_back(f);
    }
    std::vector<std::vector<RNormal>> result(vertCount);
    for (size_t v = 0; v < vertCount; ++v) {
        const std::vector<DWORD>& faces = around[v];
        std::vector<size_t> label(faces.size());
        for (size_t i = 0; i < faces.size(); ++i)
            label[i] = i;
        for (size_t i = 0; i < faces.size(); ++i)
            for (size_t j = i + 1; j < faces.size(); ++j)
                if ((mesh.faces[faces[i]].smGroup & mesh.faces[faces[j]].smGroup) && label[i] != label[j]) {
                    const size_t from = label[j];
                    for (size_t& l : label)
                        if (l == from)
                            l = label[i];
                }
        std::vector<size_t> labelOfCluster;
        std::vector<RNormal>& clusters = result[v];
        for (size_t i = 0; i < faces.size(); ++i) {
            const Face& face = mesh.faces[faces[i]];
            size_t c = 0;
            while (c < labelOfCluster.size() && labelOfCluster[c] != label[i])
                ++c;
            if (c == labelOfCluster.size()) {
                labelOfCluster.push_back(label[i]);
                clusters.push_back(RNormal{Point3(), 0, face.getMatID()});
            }
            clusters[c].normal += mesh.FaceNormal(faces[i], FALSE);
            clusters[c].smGroup |= face.smGroup;
        }
        for (RNormal& n : clusters)
            n.normal = Normalize(n.normal);
    }
    return result;
}

bool same_bytes(const RNormal& a, const RNormal& b) {
    return std::memcmp(&a.normal, &b.normal, sizeof a.normal) == 0 && a.smGroup == b.smGroup &&
           a.mtlIndex == b.mtlIndex;
}

void expect_reference_normals(Mesh mesh) {
    const auto expected = pairwise_reference(mesh);
    mesh.buildRenderNormals();
    for (size_t v = 0; v < expected.size(); ++v) {
        SCOPED_TRACE("vertex " + std::to_string(v));
        const RVertex& rv = *mesh.getRVertPtr(int(v));
        ASSERT_EQ(rv.rFlags, expected[v].size());
        if (expected[v].size() == 1) {
            EXPECT_TRUE(same_bytes(rv.rn, expected[v][0]));
        } else {
            ASSERT_EQ(rv.ern.size(), expected[v].size());
            for (size_t i = 0; i < rv.ern.size(); ++i)
                EXPECT_TRUE(same_bytes(rv.ern[i], expected[v][i])) << "normal " << i;
        }
    }
}

void add_face(Mesh& mesh, DWORD a, DWORD b, DWORD c, DWORD groups, MtlID material = 0) {
    Face face;
    face.setVerts(a, b, c);
    face.setSmGroup(groups);
    face.setMatID(material);
    mesh.faces.push_back(face);
}

// A wavy grid of quads whose smoothing groups form patches, some of them with two bits so patches join.
Mesh patchwork_grid() {
    constexpr DWORD side = 8;
    Mesh mesh;
    for (DWORD y = 0; y <= side; ++y)
        for (DWORD x = 0; x <= side; ++x)
            mesh.verts.push_back(Point3(float(x), float(y), float((x * 7 + y * 3) % 5) * 0.3f));
    const DWORD groups[] = {1, 2, 3, 4, 0, 8, 12, 0x80000000, 16, 1u << 20 | 2};
    for (DWORD y = 0; y < side; ++y)
        for (DWORD x = 0; x < side; ++x) {
            const DWORD v = y * (side + 1) + x;
            const DWORD g = groups[(x / 2 + y * 3) % std::size(groups)];
            add_face(mesh, v, v + 1, v + side + 2, g, MtlID(x % 3));
            add_face(mesh, v, v + side + 2, v + side + 1, g, MtlID(y % 2));
        }
    return mesh;
}

// Faces around one centre vertex; groups are chosen so that early faces are joined only by late ones.
Mesh fan(DWORD count, bool closed) {
    Mesh mesh;
    mesh.verts.push_back(Point3(0, 0, 1));
    for (DWORD i = 0; i <= count; ++i) {
        const float angle = 6.2831853f * float(i) / float(count);
        mesh.verts.push_back(Point3(std::cos(angle), std::sin(angle), float(i % 4) * 0.2f));
    }
    for (DWORD i = 0; i < count; ++i) {
        DWORD groups = 1u << (i % 31);
        if (i % 37 == 36)
            groups |= 1u << ((i * 5) % 32);
        if (i % 11 == 0)
            groups = 0;
        add_face(mesh, 0, 1 + i, closed && i + 1 == count ? 1 : 2 + i, groups, MtlID(i % 5));
    }
    return mesh;
}

// The same triangle many times over, in both windings, with groups that meet and groups that do not.
Mesh duplicate_faces() {
    Mesh mesh;
    mesh.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5f}};
    const DWORD groups[] = {4, 1, 2, 4, 0, 6, 8, 1, 0x40000000, 8};
    for (DWORD i = 0; i < 60; ++i) {
        if (i % 2)
            add_face(mesh, 0, 2, 1, groups[i % std::size(groups)], MtlID(i));
        else
            add_face(mesh, 0, 1, 2, groups[i % std::size(groups)], MtlID(i));
    }
    return mesh;
}

// Faces that repeat a vertex, collinear and zero-area faces, and one that names a missing vertex, among good ones.
Mesh degenerate_faces() {
    Mesh mesh;
    mesh.verts = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    add_face(mesh, 0, 1, 3, 1, 1);
    add_face(mesh, 0, 0, 1, 1, 2);
    add_face(mesh, 1, 1, 1, 3, 3);
    add_face(mesh, 0, 1, 2, 2, 4);
    add_face(mesh, 0, 3, 0, 4);
    add_face(mesh, 0, 1, 9, 1);
    add_face(mesh, 1, 4, 3, 6, 5);
    add_face(mesh, 3, 4, 3, 8);
    add_face(mesh, 4, 4, 4, 0xffffffff);
    return mesh;
}

// Every one of the 32 bits alone around one vertex, then a face holding all of them that joins them into one.
Mesh all_bits_then_joined(bool join) {
    Mesh mesh = fan(32, true);
    for (DWORD i = 0; i < 32; ++i)
        mesh.faces[i].smGroup = 1u << (31 - i);
    if (join)
        mesh.faces.back().smGroup = 0xffffffff;
    return mesh;
}

Mesh random_mesh(unsigned seed) {
    std::mt19937 random(seed);
    Mesh mesh;
    for (int i = 0; i < 30; ++i)
        mesh.verts.push_back(Point3(float(random() % 7), float(random() % 5), float(random() % 3)));
    for (int i = 0; i < 500; ++i) {
        DWORD groups = 0;
        switch (random() % 4) {
        case 0:
            groups = 1u << (random() % 32);
            break;
        case 1:
            groups = (1u << (random() % 32)) | (1u << (random() % 32));
            break;
        case 2:
            groups = DWORD(random());
            break;
        }
        add_face(mesh, DWORD(random() % 30), DWORD(random() % 30), DWORD(random() % 30), groups, MtlID(random() % 4));
    }
    return mesh;
}

TEST(RenderNormals, MatchThePairwiseGrouping) {
    const struct {
        const char* name;
        Mesh mesh;
    } cases[] = {
        {"patchwork grid", patchwork_grid()},
        {"open fan", fan(300, false)},
        {"closed fan", fan(300, true)},
        {"duplicate faces", duplicate_faces()},
        {"degenerate faces", degenerate_faces()},
        {"32 groups apart", all_bits_then_joined(false)},
        {"32 groups joined by the last face", all_bits_then_joined(true)},
        {"random 1", random_mesh(1)},
        {"random 2", random_mesh(2)},
        {"random 3", random_mesh(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_reference_normals(c.mesh);
    }
}

}  // namespace
