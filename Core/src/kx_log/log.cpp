/*
 * Turns each log call into a record and sends it to its outputs. Level switches filter the call
 * first. The record comes from the pools when the writer runs, or is the single static record
 * otherwise. The text is formatted into the record, grown once if it does not fit, and the alert
 * callback may see it. The record is then queued to the writer, written directly to file outputs,
 * debugger and console, or written to the debugger only. Records that are not queued are cleared
 * and freed by release, and the shared line buffers are only touched under lines_lock.
 */
#include "kx_log/log.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "kx/clock.h"
#include "kx/critical_section.h"
#include "kx_log/callbacks.h"
#include "kx_log/config.h"
#include "kx_log/file_outputs.h"
#include "kx_log/record.h"
#include "kx_log/record_pools.h"
#include "kx_log/writer_queue.h"
#include "win32/console.h"
#include "win32/files.h"
#include "win32/debug.h"
#include "win32/text.h"

namespace {

// One table row: the level bit, its printed name and the console text attribute used for it.
struct Level {
    std::uint32_t value;
    const char* name;
    WORD colour;
};

// Both lookups compare whole values, so a value with two level bits set finds no row.
constexpr Level levels[] = {
    {KX_LOG_ALERT, "ALERT  ", 5},       {KX_LOG_ERROR, "ERROR  ", 12}, {KX_LOG_WARNING, "WARNING", 14},
    {KX_LOG_ERROR_ONCE, "ERROR_ONCE", 13}, {KX_LOG_INFO, "INFO   ", 15},  {KX_LOG_DEBUG, "DEBUG  ", 7},
    {KX_LOG_TRACE, "TRACE  ", 2},
};

// Chosen from the full value: a flagged level is shown in 15.
WORD colour_of(std::uint32_t level) {
    for (const Level& l : levels)
        if (l.value == level)
            return l.colour;
    return 15;
}

// The one record of a log without writer thread; claimed by compare-and-swap. Never destroyed, so messages from
// static destructors still find it.
KxLogRecord& static_record() {
    static KxLogRecord* record = new KxLogRecord;
    return *record;
}
// 0 when the static record is free, 1 while a message uses it. A second thread logging meanwhile
// gets null from acquire and its message is lost.
std::atomic<std::uint8_t> static_record_busy{0};

// The console and debugger lines: one message at a time without writer; with synchronous writing several
// logging threads write directly, so the lock keeps them from sharing a buffer.
KxLogLine console_line;
KxLogLine debugger_line;
// One element longer than the converted text, so the terminator fits even when the conversion
// fills kx_log_line_max characters.
WCHAR wide_line[kx_log_line_max + 1];

kx::CriticalSection& lines_lock() {
    static kx::CriticalSection* lock = new kx::CriticalSection;
    return *lock;
}

// Nothing is filtered before initialisation. Any DEBUG or TRACE bit counts, so DEBUG|RELIABLE
// (0x8080) is dropped while debug is disabled.
bool filtered_out(const KxLogConfig& config, std::uint32_t level) {
    if (!config.initialised)
        return false;
    if ((level & KX_LOG_DEBUG) && !config.debug_enabled)
        return true;
    return (level & KX_LOG_TRACE) && !config.trace_enabled;
}

KxLogRecord* acquire(const KxLogConfig& config, const char* module, std::uint32_t level) {
    KxLogRecord* record;
    if (config.writer_running) {
        // A level is reliable when all are, or when it shares a bit with reliable_mask. The take
        // blocks for a reliable record only once initialised.
        bool reliable = config.all_reliable || (level & config.reliable_mask) != 0;
        record = kx_log_take_pool_record(reliable, config.initialised);
    } else {
        std::uint8_t expected = 0;
        record = static_record_busy.compare_exchange_strong(expected, 1, std::memory_order_acquire)
                     ? &static_record()
                     : nullptr;
    }
    // The header is filled with an empty text; the caller writes the text afterwards.
    if (record)
        kx_log_fill_header(*record, kx_clock_seconds(), module, level, "", false);
    return record;
}

void release(KxLogRecord* record) {
    // The record is cleared before it is marked free, so the next taker never sees old fields. The
    // static record is recognised by its address.
    kx_log_clear_record(*record);
    if (record == &static_record())
        static_record_busy.store(0, std::memory_order_release);
    else
        kx_log_return_pool_record(record);
}

void alert(KxLogConfig& config, std::uint32_t level, const char* text) {
    // A non-zero return from the callback sets alerts_disabled, and from then on the callback is
    // no longer called.
    if ((level & config.alert_mask) && !config.alerts_disabled.load() && config.alert_callback) {
        int disable = config.alert_callback(text, kx_log_level_name(level));
        config.alerts_disabled.exchange(disable != 0 ? 1 : 0);
    }
}

void to_debugger(const KxLogLine& line) {
    // On a failed conversion n is 0 and an empty string is sent.
    int n = MultiByteToWideChar(CP_UTF8, 0, line.text, line.length, wide_line, kx_log_line_max);
    wide_line[n > 0 ? n : 0] = 0;
    OutputDebugStringW(wide_line);
}

void to_console(const KxLogLine& line, std::uint32_t level) {
    // Both statics are set on the first call only. A real console gets the UTF-8 code page and
    // per-level colour; redirected stderr gets the raw bytes through WriteFile.
    static HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    static bool console = [] {
        DWORD mode = 0;
        bool is_console = GetConsoleMode(handle, &mode) != FALSE;
        if (is_console)
            SetConsoleOutputCP(CP_UTF8);
        return is_console;
    }();
    DWORD written = 0;
    if (console) {
        SetConsoleTextAttribute(handle, colour_of(level));
        WriteConsoleA(handle, line.text, line.length, &written, nullptr);
        SetConsoleTextAttribute(handle, 7);
    } else {
        WriteFile(handle, line.text, line.length, &written, nullptr);
    }
}

void direct_output(const KxLogConfig& config, const KxLogRecord& record) {
    // File outputs are written outside lines_lock. Trace messages reach only the file outputs,
    // never the console or the debugger.
    kx_log_write_outputs(record);
    if (record.level & KX_LOG_TRACE)
        return;
    std::lock_guard lock(lines_lock());
    kx_log_format_line(console_line, config.console_format, record);
    to_debugger(console_line);
    to_console(console_line, record.level);
}

void submit(KxLogRecord* record, std::size_t length) {
    KxLogConfig& config = kx_log_config();
    // The printf path wrote straight into the buffer, so the length is set here.
    record->text.set_length(length);
    alert(config, record->level, record->text.c_str());
    // Restamped after formatting, so a line shows when the message was submitted, not when its
    // record was taken.
    record->time = kx_clock_seconds();
    if (config.writer_running) {
        // Synchronous writing runs outputs and callbacks on the caller's thread. Callbacks run
        // only when a writer is running.
        if (config.synchronous) {
            direct_output(config, *record);
            kx_log_run_callbacks(*record);
            release(record);
        } else {
            kx_log_queue_push(record);  // the writer's from here on
        }
    } else if (config.debugger_only) {
        {
            std::lock_guard lock(lines_lock());
            kx_log_format_line(debugger_line, config.console_format, *record);
            to_debugger(debugger_line);
        }
        release(record);
    } else {
        direct_output(config, *record);
        release(record);
    }
}

}  // namespace

KxLogConfig& kx_log_config() {
    static KxLogConfig config;
    return config;
}

const char* kx_log_level_name(std::uint32_t level) {
    // For example ERROR|RELIABLE (0x8008) becomes 8 and gives "ERROR  ".
    level &= ~KX_LOG_RELIABLE;
    for (const Level& l : levels)
        if (l.value == level)
            return l.name;
    return "UNKNOWN";
}

void kx_log_printf(const char* module, std::uint32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    kx_log_vprintf(module, level, format, args);
    va_end(args);
}

void kx_log_vprintf(const char* module, std::uint32_t level, const char* format, va_list args) {
    KxLogConfig& config = kx_log_config();
    if (filtered_out(config, level))
        return;
    KxLogRecord* record = acquire(config, module, level);
    if (!record) {
        // No record means the message is lost; only the alert path sees a fixed text.
        alert(config, level, "...message is too long...");
        return;
    }
    auto& text = record->text;
    va_list again;
    // The first kx_vsnprintf consumes args, so a second pass needs this copy.
    va_copy(again, args);
    // Output is cut to capacity() characters, but n is the full length. For example, with capacity
    // 256 a 300-character text gives n = 300, so the buffer is reserved to 300 and the text
    // formatted again.
    int n = kx_vsnprintf(text.data(), text.capacity() + 1, format, args);
    if (n > 0 && static_cast<std::size_t>(n) > text.capacity()) {
        try {
            text.reserve(static_cast<std::size_t>(n));
            config.grown_messages.fetch_add(1);
            n = kx_vsnprintf(text.data(), text.capacity() + 1, format, again);
        } catch (const std::bad_alloc&) {
            // Out of memory: the cut text is all there is.
        }
    }
    va_end(again);
    // A negative n, from a format error, leaves an empty text.
    submit(record, n > 0 ? static_cast<std::size_t>(n) : 0);
}

void kx_log_write(const char* module, std::uint32_t level, const char* text) {
    KxLogConfig& config = kx_log_config();
    if (filtered_out(config, level))
        return;
    if (!text)
        text = "<NULL>";
    KxLogRecord* record = acquire(config, module, level);
    if (!record) {
        alert(config, level, text);
        return;
    }
    std::size_t n = std::strlen(text);
    try {
        // Assigning a text longer than the inline room may allocate. On failure only the first
        // capacity() characters are kept.
        record->text.assign(text, n);
    } catch (const std::bad_alloc&) {
        record->text.assign(text, record->text.capacity());
    }
    submit(record, n);
}
