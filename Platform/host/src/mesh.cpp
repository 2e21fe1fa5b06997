#include "host/mesh.h"

#include <numeric>

namespace {

bool valid_face(const Mesh& mesh, DWORD f) {
    if (f >= DWORD(mesh.getNumFaces()))
        return false;
    for (DWORD v : mesh.faces[f].v)
        if (v >= DWORD(mesh.getNumVerts()))
            return false;
    return true;
}

// Faces around one vertex joined into groups whose smoothing bits meet, directly or through other faces.
std::vector<RNormal> smoothing_clusters(const Mesh& mesh, const std::vector<DWORD>& faces) {
    std::vector<size_t> parent(faces.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (size_t i = 0; i < faces.size(); ++i)
        for (size_t j = i + 1; j < faces.size(); ++j)
            if (mesh.faces[faces[i]].smGroup & mesh.faces[faces[j]].smGroup)
                parent[root(j)] = root(i);

    std::vector<RNormal> clusters;
    std::vector<size_t> clusterOfRoot(faces.size(), size_t(-1));
    for (size_t i = 0; i < faces.size(); ++i) {
        const Face& face = mesh.faces[faces[i]];
        size_t& c = clusterOfRoot[root(i)];
        if (c == size_t(-1)) {  // first face of the group decides its place and material
            c = clusters.size();
            clusters.push_back(RNormal{Point3(), 0, face.getMatID()});
        }
        clusters[c].normal += mesh.FaceNormal(faces[i]);
        clusters[c].smGroup |= face.smGroup;
    }
    for (RNormal& n : clusters)
        n.normal = Normalize(n.normal);
    return clusters;
}

}  // namespace

void Mesh::setNumVerts(int n) { verts.resize(n > 0 ? n : 0); }

void Mesh::setNumFaces(int n) { faces.resize(n > 0 ? n : 0); }

void Mesh::setNumMaps(int n) { maps_.resize(n > 0 ? n : 0); }

Point3 Mesh::FaceNormal(DWORD f, BOOL normalize) const {
    if (!valid_face(*this, f))
        return Point3();
    const Face& face = faces[f];
    const Point3 n = CrossProd(verts[face.v[1]] - verts[face.v[0]], verts[face.v[2]] - verts[face.v[1]]);
    return normalize ? Normalize(n) : n;
}

Point3 Mesh::FaceCenter(DWORD f) const {
    if (!valid_face(*this, f))
        return Point3();
    const Face& face = faces[f];
    return (verts[face.v[0]] + verts[face.v[1]] + verts[face.v[2]]) / 3.0f;
}

void Mesh::buildRenderNormals() {
    faceNormals_.assign(faces.size(), Point3());
    std::vector<std::vector<DWORD>> smoothFacesOfVert(verts.size());
    for (DWORD f = 0; f < faces.size(); ++f) {
        if (!valid_face(*this, f))
            continue;
        faceNormals_[f] = FaceNormal(f, TRUE);
        if (faces[f].smGroup)
            for (DWORD v : faces[f].v)
                if (smoothFacesOfVert[v].empty() || smoothFacesOfVert[v].back() != f)
                    smoothFacesOfVert[v].push_back(f);
    }
    if (rvertsGiven_)
        return;
    rverts_.assign(verts.size(), RVertex());
    for (size_t v = 0; v < verts.size(); ++v) {
        std::vector<RNormal> clusters = smoothing_clusters(*this, smoothFacesOfVert[v]);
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
}

RVertex* Mesh::getRVertPtr(int vert) {
    return vert >= 0 && vert < int(rverts_.size()) ? &rverts_[vert] : nullptr;
}

const Point3& Mesh::getFaceNormal(int f) const {
    static const Point3 none;
    return f >= 0 && f < int(faceNormals_.size()) ? faceNormals_[f] : none;
}
