/*
 * Answers whether a file output takes a module and level. Before initialisation the answer is 0.
 * Once any set-output command was issued, a query goes through the writer queue and the caller
 * blocks on a manual-reset event until it is answered.
 */
#include "kx_log/log_flush.h"

#include "kx/clock.h"
#include "kx_log/commands.h"
#include "kx_log/config.h"
#include "kx_log/file_outputs.h"
#include "kx_log/output.h"
#include "kx_log/writer_queue.h"
#include "win32/sync.h"

int kx_log_flush(const char* module, std::uint32_t level) {
    const KxLogConfig& config = kx_log_config();
    if (!config.initialised)
        return 0;
    if (kx_log_set_output_count() > 0) {
        // The writer answers after everything queued before the question.
        KxLogQueryCommand query;
        kx_log_fill_header(query.message, kx_clock_seconds(), module, level, "", false);
        query.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!query.event)
            return 0;
        kx_log_queue_push(&query);
        WaitForSingleObject(query.event, INFINITE);
        CloseHandle(query.event);
        return query.result;
    }
    // Otherwise the open outputs are asked directly, using a header-only record that carries
    // module, level and the caller's thread name.
    KxLogRecord message;
    kx_log_fill_header(message, kx_clock_seconds(), module, level, "", false);
    return kx_log_outputs_take(message) ? 1 : 0;
}
