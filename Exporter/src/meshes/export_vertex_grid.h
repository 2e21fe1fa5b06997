// Every pair of equal records (as the weld's equality says), found through a grid over the positions
// (utils/point_grid.h). Records with a NaN or infinite coordinate equal nothing and take no part.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "meshes/export_vertex_weld.h"

// Lower index first; ordered by the lower index.
using RecordPairs = kx::vector<std::pair<std::uint32_t, std::uint32_t>>;

// No value when the records crowd into few cells, where comparing within cells would cost too much (a kd tree
// does not mind crowds).
std::optional<RecordPairs> findEqualRecordPairs(const ExportVertices& records);
