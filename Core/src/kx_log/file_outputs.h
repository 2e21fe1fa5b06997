// The log's open file outputs and the file writing step: each open output that takes a message gets its line,
// in the output's own format, with repeated messages folded into a count when the format asks for it. The
// outputs' lock is held for a whole step, so lines of different messages never interleave in one output.
// No writer thread runs in this deliverable, so no output opens on its own: kx_log_apply_set_output opens one
// for a set-output command through a sink opener, which only tests install.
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

// Gives the sink for an output's file name (the name the command's log name stands for); null opens nothing.
using KxLogSinkOpener = std::function<std::unique_ptr<IKxLogSink>(const char* path)>;
// An empty opener (the default) opens nothing.
void kx_log_set_sink_opener(KxLogSinkOpener opener);

// Opens an output with the command's rules and format on the opener's sink. Takes ownership of the command.
void kx_log_apply_set_output(std::unique_ptr<KxLogSetOutputCommand> command);
// Closes every output (repeats still counted are written first).
void kx_log_close_outputs();

// The file writing step: each output that takes the message gets its line.
void kx_log_write_outputs(const KxLogRecord& record);
// Whether some open output takes a message of the record's module, level and thread.
bool kx_log_outputs_take(const KxLogRecord& record);
