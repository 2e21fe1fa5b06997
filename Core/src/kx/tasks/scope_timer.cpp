/*
 * Logs the core-clock seconds since start when destroyed, for non-empty names only.
 */
#include "kx/tasks/scope_timer.h"

#include "kx/clock.h"
#include "kx_log/log.h"

namespace kx {

ScopeTimer::~ScopeTimer() {
    if (name_ && *name_)
        kx_log_printf("KXCORESTATIC", KX_LOG_INFO, "%.3f s  %s", kx_clock_seconds() - start_, name_);
}

}  // namespace kx
