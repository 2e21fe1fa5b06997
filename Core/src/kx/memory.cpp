/*
 * Reports failed allocations, loudly only once: the first report is an alert that may break into a
 * debugger, and later ones log an error.
 */
#include "kx/memory.h"

#include <atomic>

#include "kx_log/log.h"
#include "win32/debug.h"

namespace {
std::atomic<std::uint8_t> reported{0};
}

void kx_out_of_memory(const char* site, std::int64_t size) noexcept {
    const auto bytes = static_cast<long long>(size);
    // The relaxed load skips the exchange once the flag is set; the exchange lets exactly one
    // thread win the first report.
    if (reported.load(std::memory_order_relaxed) == 0 && reported.exchange(1) == 0) {
        kx_log_printf("KXCORESTATIC", KX_LOG_ALERT, "Out of memory in %s for %lld bytes.", site, bytes);
        if (IsDebuggerPresent())
            DebugBreak();
        return;
    }
    kx_log_printf("KXCORESTATIC", KX_LOG_ERROR, "More out of memory in %s for %lld bytes.", site, bytes);
}

void kx_out_of_memory_rearm() noexcept {
    reported.store(0);
}
