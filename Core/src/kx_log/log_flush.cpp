#include "kx_log/log_flush.h"

int kx_log_flush(const char*, std::uint32_t) {
    // No writer runs and no file output is ever opened, so no output takes anything.
    return 0;
}
