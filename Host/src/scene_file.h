// The host program's scene files: JSON text (format in Host/README.md, a leading UTF-8 byte-order mark skipped) read
// into a new hoststub::Scene and the host settings the file gives. Any fault throws SceneFileError whose message
// starts with the JSON path of the fault ("$.nodes[0].name: ..."); what was built is discarded, so nothing is ever
// half-loaded and no host setting changes. Memory and time grow linearly with the file, every count is the length
// of a list the file holds, and no recursion follows its nesting.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/plugin_manager.h"
#include "host/scene.h"

namespace uvkhost {

class SceneFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a scene file sets of the running host besides the scene; absent parts leave the host as it is.
struct HostSettings {
    std::optional<MSTR> version;
    std::vector<std::pair<int, MSTR>> folders;
    std::optional<int> ticksPerFrame;
    std::optional<TimeValue> time;
    std::optional<std::vector<INode*>> selection;  // nodes of the scene
};

struct SceneFile {
    std::unique_ptr<hoststub::Scene> scene;
    HostSettings host;
};

// Plug-in objects of the file are made by `classes`; without it the file can hold none.
SceneFile parse_scene(std::string_view json, const hoststub::PluginManager& classes);
SceneFile parse_scene(std::string_view json);
// Reads and parses a regular file; one that cannot be read throws SceneFileError with the reason (the caller names
// the file).
SceneFile read_scene_file(const std::string& path, const hoststub::PluginManager& classes);

// Makes the scene the host's current one, then applies the settings (the selection last).
void show_scene(SceneFile file);

}  // namespace uvkhost
