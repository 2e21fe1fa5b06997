/*
 * Keeps the log's open file outputs and writes each message to those whose rules take it. A
 * set-output command opens a sink through the installed opener, and the output keeps the command
 * for its format and rules. kx_log_write_outputs reuses one shared formatted line, reformatting it
 * only when the format changes, and no-duplicates outputs fold repeated texts into a later notice.
 * All state sits behind one lock, and closing writes any pending notices before the outputs are
 * dropped.
 */
#include "kx_log/file_outputs.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kx/clock.h"
#include "kx/critical_section.h"
#include "kx/fixed_string.h"
#include "kx_log/config.h"
#include "kx_log/log.h"
#include "kx_log/output.h"

namespace {

struct Output {
    std::unique_ptr<KxLogSetOutputCommand> command;
    std::unique_ptr<IKxLogSink> sink;
    // The number of repeats folded since the last written line; it is reset once the notice is
    // written.
    std::uint32_t duplicates = 0;
    bool has_last = false;
    std::string last_text;
    // The notice has its own record and line, so writing it never overwrites the shared line that
    // another output may still use.
    KxLogRecord notice;
    KxLogLine notice_line;
};

struct Outputs {
    kx::CriticalSection lock;
    std::vector<std::unique_ptr<Output>> open;
    KxLogSinkOpener opener;
    KxLogLine line;  // shared by all outputs, under the lock
};

// Never destroyed: a message may reach the file writing step from any static destructor.
Outputs& outputs() {
    static Outputs* instance = new Outputs;
    return *instance;
}

void write_line(Output& output, const KxLogLine& line) {
    output.sink->write(line.text, line.length);
    // In synchronous mode every line is flushed.
    if (kx_log_config().synchronous)
        output.sink->flush();
}

// The notice of folded repeats, in the output's own format, stamped with `time`.
void write_duplicates_notice(Output& output, double time) {
    if (output.duplicates == 0)
        return;
    // For example, three folded repeats give "3 duplicate message(s) skipped."
    kx::FixedString<128> text;
    text.format("%d duplicate message(s) skipped.", static_cast<int>(output.duplicates));
    kx_log_fill_header(output.notice, time, "LOG", KX_LOG_WARNING, text.c_str(), false);
    kx_log_format_line(output.notice_line, output.command->format, output.notice);
    write_line(output, output.notice_line);
    output.duplicates = 0;
}

bool takes(const Output& output, const KxLogRecord& record) {
    const auto& rules = output.command->rules;
    return kx_log_rules_take(rules.data(), rules.size(), record.module.text, record.level, record.thread.text);
}

}  // namespace

void kx_log_set_sink_opener(KxLogSinkOpener opener) {
    Outputs& state = outputs();
    std::lock_guard lock(state.lock);
    state.opener = std::move(opener);
}

void kx_log_apply_set_output(std::unique_ptr<KxLogSetOutputCommand> command) {
    Outputs& state = outputs();
    std::lock_guard lock(state.lock);
    // Without an opener the command is dropped, and the unique_ptr frees it.
    if (!state.opener)
        return;
    auto opened = std::make_unique<Output>();
    opened->sink = state.opener(kx_log_file_name(command->log_name.c_str()).c_str());
    // A sink that fails to open drops the command too.
    if (!opened->sink)
        return;
    opened->command = std::move(command);
    state.open.push_back(std::move(opened));
}

void kx_log_close_outputs() {
    Outputs& state = outputs();
    std::lock_guard lock(state.lock);
    for (auto& output : state.open)
        write_duplicates_notice(*output, kx_clock_seconds());
    state.open.clear();
}

void kx_log_write_outputs(const KxLogRecord& record) {
    Outputs& state = outputs();
    std::lock_guard lock(state.lock);
    bool line_ready = false;
    std::uint32_t line_format = 0;
    for (auto& output_ptr : state.open) {
        Output& output = *output_ptr;
        if (!takes(output, record))
            continue;
        std::uint32_t format = output.command->format;
        if (format & KX_LOG_FORMAT_NO_DUPLICATES) {
            // Only the first kx_log_line_max characters are compared, so texts differing only
            // after that count as repeats.
            std::string_view text = record.text.view().substr(0, kx_log_line_max);
            if (output.has_last && text == output.last_text) {
                ++output.duplicates;
                continue;
            }
            output.last_text.assign(text);
            output.has_last = true;
            // The notice goes out before the new line, stamped with its time, so the repeats are
            // reported in order.
            write_duplicates_notice(output, record.time);
        }
        // Formats A, A, B, A format the line three times, because only a change from the last
        // formatted format triggers a new one.
        if (!line_ready || line_format != format) {
            kx_log_format_line(state.line, format, record);
            line_ready = true;
            line_format = format;
        }
        write_line(output, state.line);
    }
    // Clearing the shared line after each message leaves no stale text for the next one.
    state.line.length = 0;
    state.line.text[0] = 0;
}

bool kx_log_outputs_take(const KxLogRecord& record) {
    Outputs& state = outputs();
    std::lock_guard lock(state.lock);
    for (const auto& output : state.open)
        if (takes(*output, record))
            return true;
    return false;
}
