#include "host/mesh.h"

#include <array>
#include <bit>
#include <numeric>
#include <string_view>

namespace {

// Whether corner k is the first of its face to name its vertex (a degenerate face lists a vertex once).
bool firstCorner(const Face& face, int k) {
    for (int j = 0; j < k; ++j)
        if (face.v[j] == face.v[k])
            return false;
    return true;
}

bool valid_face(const Mesh& mesh, DWORD f) {
    if (f >= DWORD(mesh.getNumFaces()))
        return false;
    for (DWORD v : mesh.faces[f].v)
        if (v >= DWORD(mesh.getNumVerts()))
            return false;
    return true;
}

// The unnormalised normal of a face whose vertices all exist.
Point3 raw_normal(const Mesh& mesh, const Face& face) {
    const std::vector<Point3>& verts = mesh.verts;
    return CrossProd(verts[face.v[1]] - verts[face.v[0]], verts[face.v[2]] - verts[face.v[1]]);
}

// Faces around one vertex joined into groups whose smoothing bits meet, directly or through other faces. Faces meet
// exactly when they share a bit, so joining the 32 bits instead of every pair of faces finds the same groups in time
// linear in the faces. Every face listed has a smoothing bit.
void smoothing_clusters(const Mesh& mesh, const DWORD* faces, size_t count, std::vector<RNormal>& clusters) {
    constexpr int bitCount = 32;
    std::array<int, bitCount> parent;
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](int b) {
        while (parent[b] != b)
            b = parent[b] = parent[parent[b]];
        return b;
    };
    for (size_t i = 0; i < count; ++i) {
        const DWORD bits = mesh.faces[faces[i]].smGroup;
        const int first = root(std::countr_zero(bits));
        for (DWORD rest = bits & (bits - 1); rest; rest &= rest - 1)
            parent[root(std::countr_zero(rest))] = first;
    }

    clusters.clear();
    std::array<size_t, bitCount> clusterOfRoot;
    clusterOfRoot.fill(size_t(-1));
    for (size_t i = 0; i < count; ++i) {
        const Face& face = mesh.faces[faces[i]];
        size_t& c = clusterOfRoot[root(std::countr_zero(face.smGroup))];
        if (c == size_t(-1)) {  // first face of the group decides its place and material
            c = clusters.size();
            clusters.push_back(RNormal{Point3(), 0, face.getMatID()});
        }
        // The unnormalised normal again, not kept per face: a large mesh would fault in as much fresh memory.
        clusters[c].normal += raw_normal(mesh, face);
        clusters[c].smGroup |= face.smGroup;
    }
    for (RNormal& n : clusters)
        n.normal = Normalize(n.normal);
}

// Of the bytes, so a NaN coordinate gives the same digest each time and the cache holds for it too.
std::size_t digest(const std::vector<Point3>& verts, const std::vector<Face>& faces) {
    const auto bytes = [](const auto& list) {
        return std::string_view(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(list[0]));
    };
    const std::hash<std::string_view> hash;
    return hash(bytes(verts)) * 0x9E3779B97F4A7C15ull + hash(bytes(faces));
}

}  // namespace

void Mesh::setNumVerts(int n) { verts.resize(n > 0 ? n : 0); }

void Mesh::setNumFaces(int n) { faces.resize(n > 0 ? n : 0); }

void Mesh::setNumMaps(int n) { maps_.resize(n > 0 ? n : 0); }

Point3 Mesh::FaceNormal(DWORD f, BOOL normalize) const {
    if (!valid_face(*this, f))
        return Point3();
    const Point3 n = raw_normal(*this, faces[f]);
    return normalize ? Normalize(n) : n;
}

Point3 Mesh::FaceCenter(DWORD f) const {
    if (!valid_face(*this, f))
        return Point3();
    const Face& face = faces[f];
    return (verts[face.v[0]] + verts[face.v[1]] + verts[face.v[2]]) / 3.0f;
}

void Mesh::buildRenderNormals() {
    const std::size_t from = digest(verts, faces);
    if (built_ && builtFrom_ == from)
        return;
    builtFrom_ = from;
    built_ = true;
    faceNormals_.assign(faces.size(), Point3());
    // The smoothed faces of each vertex, ascending, in one list: counted first, then filled from the back, each
    // vertex's count turning into the start of its faces.
    std::vector<DWORD> start(verts.size() + 1, 0);
    for (DWORD f = 0; f < faces.size(); ++f) {
        if (!valid_face(*this, f))
            continue;
        faceNormals_[f] = FaceNormal(f, TRUE);
        if (faces[f].smGroup)
            for (int k = 0; k < 3; ++k)
                if (firstCorner(faces[f], k))
                    ++start[faces[f].v[k]];
    }
    if (rvertsGiven_)
        return;
    for (size_t v = 0; v < verts.size(); ++v)
        start[v + 1] += start[v];
    std::vector<DWORD> smoothFaces(start.back());
    for (DWORD f = DWORD(faces.size()); f-- > 0;)
        if (faces[f].smGroup && valid_face(*this, f))
            for (int k = 3; k-- > 0;)
                if (firstCorner(faces[f], k))
                    smoothFaces[--start[faces[f].v[k]]] = f;

    rverts_.assign(verts.size(), RVertex());
    std::vector<RNormal> clusters;
    for (size_t v = 0; v < verts.size(); ++v) {
        smoothing_clusters(*this, smoothFaces.data() + start[v], start[v + 1] - start[v], clusters);
        RVertex& rv = rverts_[v];
        rv.rFlags = DWORD(std::min<size_t>(clusters.size(), NORCT_MASK));
        if (clusters.size() == 1)
            rv.rn = clusters[0];
        else if (clusters.size() > 1)
            rv.ern.assign(clusters.begin(), clusters.begin() + rv.rFlags);
    }
}

void Mesh::setRenderNormals(std::vector<RVertex> rverts) {
    rverts_ = std::move(rverts);
    rvertsGiven_ = true;
    built_ = false;
}

RVertex* Mesh::getRVertPtr(int vert) {
    return vert >= 0 && vert < int(rverts_.size()) ? &rverts_[vert] : nullptr;
}

const Point3& Mesh::getFaceNormal(int f) const {
    static const Point3 none;
    return f >= 0 && f < int(faceNormals_.size()) ? faceNormals_[f] : none;
}
