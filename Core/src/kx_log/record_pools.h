// The message records used while the log's writer runs: a reliable pool, whose free records are counted by a
// semaphore so that a taker may wait for one, and an ordinary pool. Both are lock-free stacks of 1024 records,
// empty until kx_log_fill_record_pools; their records are never freed (a record may be in flight at exit).
// Any thread may take and return records.
#pragma once

#include <cstdint>

#include "kx_log/record.h"

inline constexpr std::uint32_t kx_log_pool_size = 1024;

// Allocates and frees every record of both pools once; later calls do nothing. False when out of memory.
bool kx_log_fill_record_pools();

// A free record, or null (counted as a dropped message). A reliable take waits for a free record when `block`
// is set, else it only tries.
KxLogRecord* kx_log_take_pool_record(bool reliable, bool block);
// Gives a pool's record back (cleared by the caller); false when the record is none of the pools'.
bool kx_log_return_pool_record(KxLogRecord* record);

struct KxLogPoolCounts {
    std::uint32_t reliable_in_use;
    std::uint32_t ordinary_in_use;
    std::uint32_t dropped;
};
KxLogPoolCounts kx_log_pool_counts();
