// Gathering of face-corner records that keeps one record per set of bit-equal corners (position, morph position,
// normal, morph normal, texture coordinates and smoothing group; skin weights ignored): the first one gathered.
// When every gathered corner is used by an index, welding the kept records gives the same vertices as welding
// every corner, for a fraction of the memory: most corners of a mesh repeat their vertex. A record holding a NaN
// equals nothing, so it is always kept.
#pragma once

#include <cstdint>

#include <absl/container/flat_hash_set.h>

#include "meshes/export_vertex_weld.h"

// Bit for bit in every field but the skin weights (a NaN equals itself here: callers keep such records apart).
bool bitEqualCorners(const ExportVertex& a, const ExportVertex& b);

class DistinctCorners {
public:
    // Borrows the records, which must outlive this object.
    explicit DistinctCorners(ExportVertices& records);
    DistinctCorners(const DistinctCorners&) = delete;
    DistinctCorners& operator=(const DistinctCorners&) = delete;

    // Appends the record unless a bit-equal one was kept already; returns the index of the record kept.
    std::uint32_t add(ExportVertex&& record);

private:
    struct RecordHash {
        const ExportVertices* records;
        std::size_t operator()(std::uint32_t index) const;
    };
    struct RecordsEqual {
        const ExportVertices* records;
        bool operator()(std::uint32_t a, std::uint32_t b) const;
    };

    ExportVertices& records_;
    absl::flat_hash_set<std::uint32_t, RecordHash, RecordsEqual> kept_;
};
