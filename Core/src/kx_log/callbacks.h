// Callbacks that see every message the log writes through its writer (after the file outputs, before the record
// is released). They run in registration order under the callbacks' lock, on the thread that writes the message;
// a message logged from inside a callback reaches no callback.
#pragma once

#include <cstdint>

#include "kx_log/record.h"

struct KxLogMessageView {
    double seconds;  // core clock
    const char* module;
    const char* text;
    std::uint32_t level;
    std::uint32_t reserved;
    double wall_seconds;  // base time + clock seconds
    const char* thread;
};

using KxLogCallback = void (*)(const KxLogMessageView& message, void* user_data);

void kx_log_add_callback(KxLogCallback callback, void* user_data);
// Removes the first registration of this pair; nothing when there is none.
void kx_log_remove_callback(KxLogCallback callback, void* user_data);

// The callback step: hands the message to every registered callback.
void kx_log_run_callbacks(const KxLogRecord& record);
