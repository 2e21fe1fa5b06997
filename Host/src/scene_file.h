// The host program's scene files: JSON text (format in Host/README.md, a leading UTF-8 byte-order mark skipped) read
// into a new hoststub::Scene. Any fault throws SceneFileError whose message starts with the JSON path of the fault
// ("$.nodes[0].name: ..."); the scene under construction is discarded, so nothing is ever half-loaded. Memory and
// time grow linearly with the file, and no recursion follows its nesting.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/scene.h"

namespace uvkhost {

class SceneFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::unique_ptr<hoststub::Scene> parse_scene(std::string_view json);
// Reads and parses a regular file; one that cannot be read throws SceneFileError with the reason (the caller names
// the file).
std::unique_ptr<hoststub::Scene> read_scene_file(const std::string& path);

}  // namespace uvkhost
