// Threads of the core: identity of the calling thread.
#pragma once

#include <cstdint>

namespace kx::thread {

// The calling thread's id (the system's thread id, as in log lines).
std::uint32_t current_id();

}  // namespace kx::thread
