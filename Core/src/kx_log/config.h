// The log's process-wide configuration. The defaults are what the system runs with: no initialisation runs
// and no writer thread exists, so nothing here changes but the alerts-disabled flag and the counters (tests set
// the switches to reach the other paths). The switches, alerts_disabled and the counters are atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kx_log/record.h"

// Returns non-zero to turn further alerts off.
using KxLogAlertCallback = int (*)(const char* text, const char* level_name);
// Writes an extra field into `out` (room characters at most) and returns how many it wrote.
using KxLogExtraFieldCallback = std::size_t (*)(char* out, std::size_t room, const KxLogRecord& record);

// The default alert callback: an Abort/Retry/Ignore box; Ignore answers 1.
int kx_log_alert_box(const char* text, const char* level_name);

struct KxLogConfig {
    std::uint32_t alert_mask = 0x2;
    std::uint32_t reliable_mask = 0x812A;
    std::uint32_t console_format = 0x10F;
    KxLogAlertCallback alert_callback = kx_log_alert_box;
    std::int64_t base_time = 0;  // seconds since 1970 added to the clock seconds of date-time stamps
    KxLogExtraFieldCallback extra_field = nullptr;

    std::atomic<bool> initialised{false};  // turns the DEBUG and TRACE filters on
    std::atomic<bool> writer_running{false};
    std::atomic<bool> synchronous{false};
    std::atomic<bool> all_reliable{false};
    bool debugger_only = false;
    bool debug_enabled = false;
    bool trace_enabled = false;

    std::atomic<std::uint8_t> alerts_disabled{0};
    std::atomic<std::uint32_t> grown_messages{0};
};

KxLogConfig& kx_log_config();
