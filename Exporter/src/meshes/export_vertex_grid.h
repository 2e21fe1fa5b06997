// Every pair of equal records (as the weld's equality says), found through a grid over the positions whose cells
// are much wider than the tolerance and sized from the records' spread, about one mesh vertex to a cell: a record
// is compared with the others of its cell, and with those of the neighbour cells only when its tolerance box
// reaches into them. Records with a NaN or infinite coordinate equal nothing and take no part.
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
