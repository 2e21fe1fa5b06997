// The plain gathering that the corner cache must agree with: one face-corner record per set of bit-equal corners
// (position, morph position, normal, morph normal, texture coordinates and smoothing group; skin weights ignored),
// the first one gathered, found through a hash set over every record. A record holding a NaN equals nothing, so it
// is always kept.
#pragma once

#include <cstdint>

#include <absl/container/flat_hash_set.h>

#include "meshes/corner_cache.h"
#include "meshes/export_vertex_weld.h"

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
