// The log's open file outputs, kept by the writer: opening, re-targeting and closing them from set-output
// commands, the file writing step (with folding of repeated messages), queries, and backups of log files.
// Every operation takes the outputs' lock, so the lines of different messages never interleave in one file.
// Any thread may call them; set-output and backup commands are carried out by the writer.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "kx_log/commands.h"
#include "kx_log/record.h"

// Where an output's lines go. Write failures are not reported.
class IKxLogSink {
public:
    virtual ~IKxLogSink() = default;
    virtual void write(const char* text, std::size_t length) = 0;
    virtual void flush() = 0;
};

// Opens the sink of an output's file (a path in the system's form); null when it cannot be opened.
using KxLogSinkOpener = std::function<std::unique_ptr<IKxLogSink>(const char* path)>;
// The default: the file itself, appended to, created when missing.
std::unique_ptr<IKxLogSink> kx_log_open_file_sink(const char* path);
// Replaces how outputs are opened (an empty opener restores files). Tests use it for memory sinks.
void kx_log_set_sink_opener(KxLogSinkOpener opener);

// Opens the output the command names, or gives an open one its new rules and format; an output without rules
// is closed. Takes ownership of the command.
void kx_log_apply_set_output(std::unique_ptr<KxLogSetOutputCommand> command);
// Moves the command's file aside as a dated backup (outputs writing to it start a new file) and deletes the
// oldest backups beyond the command's total size or age.
void kx_log_apply_backup(const KxLogBackupCommand& command);
// Closes every output (repeats still counted are written first).
void kx_log_close_outputs();

// The file writing step: each output that takes the message gets its line.
void kx_log_write_outputs(const KxLogRecord& record);
// Whether some open output takes a message of the record's module, level and thread.
bool kx_log_outputs_take(const KxLogRecord& record);
