#include "kx_log/writer.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

#include "kx/thread.h"
#include "kx_log/commands.h"
#include "kx_log/config.h"
#include "kx_log/delivery.h"
#include "kx_log/file_outputs.h"
#include "kx_log/output.h"
#include "kx_log/record_pools.h"
#include "kx_log/writer_queue.h"
#include "win32/sync.h"

namespace {

struct Writer {
    std::mutex control;   // start and stop
    std::mutex consumer;  // the queue has one consumer at a time
    kx::thread::Thread thread;
    std::atomic<bool> stop{false};
};

// Never destroyed; the thread itself is stopped and joined at exit (below).
Writer& writer() {
    static Writer* instance = new Writer;
    return *instance;
}

void carry_out(KxLogEntry* entry) {
    switch (entry->kind) {
    case 0:
        kx_log_deliver(static_cast<KxLogRecord*>(entry));
        break;
    case KX_LOG_SET_OUTPUT:
        kx_log_apply_set_output(std::unique_ptr<KxLogSetOutputCommand>(static_cast<KxLogSetOutputCommand*>(entry)));
        break;
    case KX_LOG_BACKUP: {
        std::unique_ptr<KxLogBackupCommand> command(static_cast<KxLogBackupCommand*>(entry));
        kx_log_apply_backup(*command);
        break;
    }
    case KX_LOG_QUERY: {
        auto* query = static_cast<KxLogQueryCommand*>(entry);
        query->result = kx_log_outputs_take(query->message) ? 1 : 0;
        SetEvent(query->event);
        break;
    }
    default:
        break;
    }
}

void carry_out_all(Writer& w) {
    std::lock_guard lock(w.consumer);
    while (KxLogEntry* entry = kx_log_queue_pop()) {
        try {
            carry_out(entry);
        } catch (const std::exception&) {
            // Out of memory while opening an output: that command is lost, the writer goes on.
        }
    }
}

void run(Writer& w) {
    kx::Semaphore& wakeup = kx_log_writer_wakeup();
    for (;;) {
        wakeup.acquire();
        bool stopping = w.stop.load();
        carry_out_all(w);
        if (stopping)
            return;
    }
}

// A writer still running at exit is stopped before the process's static state goes away; later messages are
// written directly.
struct StopAtExit {
    ~StopAtExit() { kx_log_stop_writer(); }
} stop_at_exit;

}  // namespace

bool kx_log_start_writer(const KxLogWriterSettings& settings) {
    Writer& w = writer();
    std::lock_guard lock(w.control);
    KxLogConfig& config = kx_log_config();
    if (config.writer_running || !kx_log_fill_record_pools())
        return false;
    kx_log_set_folder(settings.folder, settings.current_file);
    w.stop = false;
    try {
        w.thread = kx::thread::Thread([&w] { run(w); }, kx::thread::Normal, 0, "LogWriter");
    } catch (const std::exception&) {
        return false;
    }
    config.synchronous = settings.synchronous;
    config.all_reliable = settings.all_reliable;
    config.initialised = true;
    config.writer_running = true;
    return true;
}

void kx_log_stop_writer() {
    Writer& w = writer();
    std::lock_guard lock(w.control);
    KxLogConfig& config = kx_log_config();
    if (!config.writer_running)
        return;
    config.writer_running = false;
    w.stop = true;
    kx_log_writer_wakeup().release();
    w.thread.join();
    carry_out_all(w);  // what was queued after the writer's last look
    kx_log_close_outputs();
    config.initialised = false;
    config.synchronous = false;
    config.all_reliable = false;
}

bool kx_log_writer_running() {
    return kx_log_config().writer_running;
}

void kx_log_carry_out_queued() {
    carry_out_all(writer());
}
