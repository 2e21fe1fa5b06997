#include "kx/thread.h"

#include "win32/threads.h"

namespace kx::thread {

std::uint32_t current_id() {
    return GetCurrentThreadId();
}

}  // namespace kx::thread
