/*
 * Reads the calling thread's kernel plus user time through GetThreadTimes as one count of 100 ns
 * ticks, answering 0 when that call fails.
 */
#include "processor_clock.h"

#include "win32/threads.h"
#include "win32/time.h"

namespace lu::sandbox {
namespace {

std::int64_t ticksOf(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

std::int64_t processorTicks() {
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user))
        return 0;
    return ticksOf(kernel) + ticksOf(user);
}

}  // namespace lu::sandbox
