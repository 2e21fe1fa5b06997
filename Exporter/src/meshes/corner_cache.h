// The records of a mesh's face corners, one per set of bit-equal corners (position, morph position, normal, morph
// normal, texture coordinates and smoothing group; skin weights ignored): the first one kept. A record holding a
// NaN equals nothing and is always kept. Corners that share their sources - mesh vertex, normal, smoothing group
// and the texture vertex of each set - get bit-equal records, so a record is built only for the first corner of
// its sources; bit-equal records share their position, so a new record is compared only with those kept for its
// position (vertices at bit-equal positions count as one). A position that gathers many records (vertices at one
// place with normals or texture coordinates of their own) has them found by the hash of all their bits instead, so
// such a crowd costs no more than as many vertices spread out.
#pragma once

#include <cstddef>
#include <cstdint>

#include <absl/container/flat_hash_map.h>

#include "host/mesh.h"
#include "kx/containers.h"
#include "meshes/export_vertex_weld.h"

// Bit for bit in every field but the skin weights (a NaN equals itself here: callers keep such records apart).
bool bitEqualCorners(const ExportVertex& a, const ExportVertex& b);

// The faces of one material of a mesh whose material ids are taken modulo `count`; every face by default.
struct MaterialFaces {
    std::uint32_t count = 1;
    std::uint32_t index = 0;
    bool has(const Face& face) const { return face.getMatID() % count == index; }
};

struct CornerSources {
    std::uint32_t vertex = 0;
    // Tells the corner's normal apart; equal pointers, equal normals.
    const void* normal = nullptr;
    std::uint32_t smoothingGroup = 0;
    // One entry per texture set.
    const std::uint32_t* textureVertices = nullptr;
};

class CornerCache {
public:
    static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;

    // `faces`: the faces whose corners will be added. Borrows the records, which must outlive the cache.
    CornerCache(const Mesh& mesh, const MaterialFaces& faces, std::size_t setCount, ExportVertices& records);
    CornerCache(const CornerCache&) = delete;
    CornerCache& operator=(const CornerCache&) = delete;

    // The record kept for an earlier corner of the same sources, or kUnknown.
    std::uint32_t find(const CornerSources& sources) const;
    // Takes the last record as the corner's: drops it again when a bit-equal one was kept; returns the index of
    // the record kept. Unless the sources leave out something the record depends on (`shareable` false), later
    // corners of them find it.
    std::uint32_t keepLast(const CornerSources& sources, bool shareable);

private:
    struct Entry {
        const void* normal;
        std::uint32_t smoothingGroup;
        std::uint32_t record;
        std::uint32_t next;
    };

    bool matches(std::uint32_t entry, const CornerSources& sources) const;
    // The kept record bit-equal to the last one, else the last one, which is then kept.
    std::uint32_t keepAtPosition(std::uint32_t position);
    std::uint32_t keepInCrowd();
    // Moves the records kept for a position to crowdRecords_.
    void makeCrowd(std::uint32_t position);
    void fileInCrowd(std::uint32_t record);

    ExportVertices& records_;
    std::size_t setCount_;
    // The vertex that stands for each vertex's position (positions that hash alike share one); kUnknown for
    // vertices no corner names.
    kx::vector<std::uint32_t> positionOf_;
    // Records kept per position, through nextAtPosition_ (one per record; kUnknown ends a list); kCrowd for a
    // position whose records are in crowdRecords_.
    kx::vector<std::uint32_t> firstAtPosition_;
    kx::vector<std::uint32_t> nextAtPosition_;
    // The records of crowded positions by the hash of their bits, the last filed first, through nextAtPosition_.
    absl::flat_hash_map<std::uint64_t, std::uint32_t> crowdRecords_;
    // Sources per vertex, through Entry::next.
    kx::vector<std::uint32_t> firstOfVertex_;
    kx::vector<Entry> entries_;
    // setCount_ texture vertices per entry.
    kx::vector<std::uint32_t> textureVertices_;
};
