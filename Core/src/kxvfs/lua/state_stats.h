// LuaStateStats: what the state layer records about one tracked Lua state. The state's thread writes it without
// a lock (allocation counters, load average); only call_nesting is atomic. Owned by the state registry.
#pragma once

#include <atomic>
#include <cstdint>

struct LuaSmallAllocator;

struct LuaStateStats {
    static constexpr std::size_t kNameCapacity = 127;

    std::uint64_t current_bytes = 0;  // what the state holds now
    std::uint64_t peak_bytes = 0;
    double allocation_time = 0;       // seconds spent allocating, summed
    std::atomic<std::int64_t> call_nesting{0};  // kx_lua_pcall calls now running
    double last_sample_time = 0;      // clock seconds of the last load sample
    double busy_average = 0;          // share of wall time spent in outermost kx_lua_pcall calls (0..1)
    double averaging_rate = 0.5;      // decay of busy_average per second
    std::uint8_t name_length = 0;
    char name[kNameCapacity + 1] = {};  // the first bytes of the state's name
    LuaSmallAllocator* small_allocator = nullptr;
};
