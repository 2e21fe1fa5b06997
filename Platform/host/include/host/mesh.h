// Triangle meshes: vertices, faces with smoothing groups and material ids, map channels of texture vertices and
// faces, and render normals (one or more normals per vertex, one per group of faces that share smoothing bits).
// Indices are not checked on access: a face names vertices below getNumVerts, as the host's meshes do; the scene
// file reader checks them before it builds a mesh.
#pragma once

#include <vector>

#include "host/math.h"

using MtlID = WORD;

class HOSTSTUB_API Face {
public:
    DWORD v[3] = {0, 0, 0};
    DWORD smGroup = 0;
    // The material id sits in the high 16 bits.
    DWORD flags = 0;

    void setVerts(DWORD a, DWORD b, DWORD c) { v[0] = a, v[1] = b, v[2] = c; }
    DWORD getVert(int i) const { return v[i]; }
    void setSmGroup(DWORD bits) { smGroup = bits; }
    DWORD getSmGroup() const { return smGroup; }
    MtlID getMatID() const { return MtlID(flags >> 16); }
    void setMatID(MtlID id) { flags = (flags & 0xffff) | DWORD(id) << 16; }
};

class TVFace {
public:
    DWORD t[3] = {0, 0, 0};

    void setTVerts(DWORD a, DWORD b, DWORD c) { t[0] = a, t[1] = b, t[2] = c; }
    DWORD getTVert(int i) const { return t[i]; }
};

// One map channel: texture vertices and one texture face per mesh face.
class HOSTSTUB_API MeshMap {
public:
    std::vector<UVVert> tv;
    std::vector<TVFace> tf;

    int getNumVerts() const { return int(tv.size()); }
    int getNumFaces() const { return int(tf.size()); }
    void setNumVerts(int n) { tv.resize(n > 0 ? n : 0); }
    void setNumFaces(int n) { tf.resize(n > 0 ? n : 0); }
};

// The count of a render vertex's normals sits in the low byte of its flags; SPECIFIED_NORMAL marks a normal given
// for the vertex whatever the faces' smoothing groups.
inline constexpr DWORD NORCT_MASK = 0xff;
inline constexpr DWORD SPECIFIED_NORMAL = 0x4000;

class RNormal {
public:
    Point3 normal;
    DWORD smGroup = 0;
    MtlID mtlIndex = 0;

    const Point3& getNormal() const { return normal; }
    void setNormal(const Point3& n) { normal = n; }
    DWORD getSmGroup() const { return smGroup; }
    void setSmGroup(DWORD bits) { smGroup = bits; }
};

// With one normal it is `rn`; with more they are `ern`, and `rn` is unused.
class RVertex {
public:
    DWORD rFlags = 0;
    RNormal rn;
    std::vector<RNormal> ern;
};

class HOSTSTUB_API Mesh {
public:
    std::vector<Point3> verts;
    std::vector<Face> faces;

    int getNumVerts() const { return int(verts.size()); }
    int getNumFaces() const { return int(faces.size()); }
    void setNumVerts(int n);
    void setNumFaces(int n);
    Point3& getVert(int i) { return verts[i]; }
    const Point3& getVert(int i) const { return verts[i]; }
    void setVert(int i, const Point3& p) { verts[i] = p; }

    // Channel 0 is the vertex colours, 1 the first texture channel. Growing keeps the existing channels.
    int getNumMaps() const { return int(maps_.size()); }
    void setNumMaps(int n);
    BOOL mapSupport(int mp) const { return mp >= 0 && mp < getNumMaps(); }
    // mp must be below getNumMaps.
    MeshMap& Map(int mp) { return maps_[mp]; }
    const MeshMap& Map(int mp) const { return maps_[mp]; }

    // The cross product of the face's edges (v1 - v0) x (v2 - v1), made unit length when asked.
    Point3 FaceNormal(DWORD f, BOOL normalize = FALSE) const;
    Point3 FaceCenter(DWORD f) const;

    // Builds the render vertices and unit face normals from the faces and their smoothing groups: per vertex, faces
    // whose smoothing bits meet (directly or through other faces) share one normal, the normalised sum of their
    // area-weighted face normals; faces with no smoothing bits add none. Render vertices given verbatim
    // (setRenderNormals) are kept as given; only the face normals are computed then. As in the host, a build over
    // the same vertices and faces as the last one keeps what that one made.
    void buildRenderNormals();
    void buildNormals() { buildRenderNormals(); }
    // Render vertices given as they are, one per mesh vertex, kept by later builds.
    void setRenderNormals(std::vector<RVertex> rverts);
    // Null before the render normals are built or for an index out of range.
    RVertex* getRVertPtr(int vert);
    // The unit face normal of the last build; the zero vector for a degenerate face or before a build.
    const Point3& getFaceNormal(int f) const;

private:
    std::vector<MeshMap> maps_;
    std::vector<RVertex> rverts_;
    std::vector<Point3> faceNormals_;
    bool rvertsGiven_ = false;
    // A digest of the vertices and faces the last build was made from; the cache is valid while `built_`. A digest
    // in place of copies: a large scene's meshes would otherwise be held twice.
    std::size_t builtFrom_ = 0;
    bool built_ = false;
};
