// The host's Export command: the loaded scene exporter whose extension matches the output's (case-blind; "uvk"
// without an output) is created through its class descriptor, runs DoExport and is deleted. The output goes to the
// exporter in drive form; without one the exporter derives its path from the scene's. What the export showed is
// printed from the transcript. Returns the exit status: 0 when the file was written, 1 when the export reported
// errors or wrote nothing, 2 when no loaded exporter writes that extension.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "host/plugin_manager.h"
#include "ui_transcript.h"
#include "win32/files.h"
#include "win32/stream_writes.h"

namespace uvkhost {

int export_scene(const hoststub::PluginManager& plugins, const std::optional<std::string>& output,
                 UiTranscript& transcript, std::ostream& out, std::ostream& err);

// A file as the file stand-in finds it (case-blind, so also the lower-cased path an exporter derives): whether it
// exists, its times and its size. A device or a pipe keeps no time of a write: for one, the writes this process made
// to it are what tells, and only a write that took all it was given counts as written.
struct FileStamp {
    bool exists = false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    win32stub::StreamWrites writes;

    explicit FileStamp(const MSTR& path);
    bool written_since(const FileStamp& before) const;
};

// The exit status of an export meant to write `target`, stamped `before` it ran: 0 when it wrote the file and
// showed no errors, else 1.
int export_status(const MSTR& target, const FileStamp& before, bool errorsShown);

}  // namespace uvkhost
