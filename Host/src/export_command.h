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

namespace uvkhost {

int export_scene(const hoststub::PluginManager& plugins, const std::optional<std::string>& output,
                 UiTranscript& transcript, std::ostream& out, std::ostream& err);

}  // namespace uvkhost
