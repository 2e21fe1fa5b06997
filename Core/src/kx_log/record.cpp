/*
 * Fills and clears records and formats them into lines. LineWriter appends into the caller's
 * KxLogLine, keeping its length and terminator and cutting at kx_log_line_max. A line holds the
 * chosen fields (time, extra field, level, module, thread), then ": ", the text and a line feed.
 */
#include "kx_log/record.h"

#include <cstring>
#include <ctime>

#include "kx/format.h"
#include "kx_log/config.h"
#include "kx_log/log.h"
#include "kx_log/thread_name.h"
#include "win32/time.h"

namespace {

// Names are cut to 64 characters, so the length always fits the uint8_t.
void set_name(KxLogName& name, const char* text) {
    std::size_t n = std::strlen(text);
    if (n > kx_log_name_max)
        n = kx_log_name_max;
    std::memcpy(name.text, text, n);
    name.text[n] = 0;
    name.length = static_cast<std::uint8_t>(n);
}

class LineWriter {
public:
    explicit LineWriter(KxLogLine& line) : line_(line) {
        line_.length = 0;
        line_.text[0] = 0;
    }

    std::size_t length() const { return line_.length; }
    // The room leaves out the terminator slot; text has kx_log_line_max + 1 elements.
    std::size_t room() const { return kx_log_line_max - line_.length; }
    char* end() { return line_.text + line_.length; }

    void append(const char* text, std::size_t n) {
        if (n > room())
            n = room();
        std::memcpy(end(), text, n);
        advance(n);
    }
    void append(const char* text) { append(text, std::strlen(text)); }
    void advance(std::size_t n) {
        // kx_snprintf returns the full length even when it cuts, so the advance is clamped. For
        // example, with room 5 and a 12-character result, 5 characters are written and length
        // grows by 5.
        line_.length = static_cast<std::uint16_t>(line_.length + (n > room() ? room() : n));
        line_.text[line_.length] = 0;
    }
    // Formats in place; a text that does not fit is cut.
    template <class... Args>
    void print(const char* format, Args... args) {
        int n = kx_snprintf(end(), room() + 1, format, args...);
        if (n > 0)
            advance(static_cast<std::size_t>(n));
    }

private:
    KxLogLine& line_;
};

}  // namespace

void kx_log_fill_header(KxLogRecord& record, double time, const char* module, std::uint32_t level, const char* text,
                        bool allow_long_text) {
    record.time = time;
    record.level = level;
    set_name(record.module, module ? module : "<NULL>");
    // A name already set is kept. kx_log_clear_record empties it, so a reused record takes the
    // current thread's name.
    if (record.thread.length == 0)
        set_name(record.thread, kx_log::current_thread_name());
    if (!text)
        text = "<NULL>";
    std::size_t n = std::strlen(text);
    if (n >= 255 && !allow_long_text)
        n = 254;
    record.text.assign(text, n);
}

void kx_log_clear_record(KxLogRecord& record) {
    record.time = 0.0;
    record.level = 0;
    record.thread.length = 0;
    record.thread.text[0] = 0;
    record.module.length = 0;
    record.module.text[0] = 0;
    record.text.clear();
}

std::size_t kx_log_format_line(KxLogLine& line, std::uint32_t format, const KxLogRecord& record) {
    const KxLogConfig& config = kx_log_config();
    LineWriter out(line);

    if (format & KX_LOG_FORMAT_DATE_TIME) {
        // base_time plus clock seconds gives calendar time, and millis comes from the fraction.
        // For example, t = 100.2506 gives whole 100 and millis 250.
        double t = static_cast<double>(config.base_time) + record.time;
        auto whole = static_cast<std::time_t>(t);
        auto millis = static_cast<unsigned>((t - static_cast<double>(whole)) * 1000.0);
        std::tm parts{};
        // SECONDS together with DATE_TIME selects local time. If the conversion fails, the line
        // has no time field.
        int failed = (format & KX_LOG_FORMAT_SECONDS) ? localtime_s(&parts, &whole) : gmtime_s(&parts, &whole);
        if (!failed)
            out.print("%04d-%02d-%02d %02d:%02d:%02d.%03u", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                      parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
    } else if (format & KX_LOG_FORMAT_SECONDS) {
        out.print("% 9.3f", record.time);
    }

    if ((format & KX_LOG_FORMAT_EXTRA) && config.extra_field) {
        if (out.length() > 0)
            out.append(" ");
        // The callback writes at the line's end within room, and its returned count is clamped by
        // advance.
        out.advance(config.extra_field(out.end(), out.room(), record));
    }

    auto field = [&](const char* text) {
        if (out.length() > 0)
            out.append(" ");
        out.append(text);
    };
    if (format & KX_LOG_FORMAT_LEVEL)
        field(kx_log_level_name(record.level));
    if (format & KX_LOG_FORMAT_MODULE)
        field(record.module.text);
    if (format & KX_LOG_FORMAT_THREAD) {
        if (out.length() > 0)
            out.append(" ");
        out.print("(%s)", record.thread.text);
    }
    // With format 0 the line is just the text and a line feed.
    if ((format & KX_LOG_FORMAT_THREAD) || out.length() > 0)
        out.append(": ");

    out.append(record.text.data(), record.text.size());

    if (out.length() > 0 && line.text[out.length() - 1] != '\n') {
        // A full line has its last character replaced by the line feed, so it stays at 65535
        // characters and still ends in '\n'.
        if (out.room() == 0)
            line.text[out.length() - 1] = '\n';
        else
            out.append("\n");
    }
    return line.length;
}
