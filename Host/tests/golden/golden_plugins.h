// What the golden-scene tests share: the example folder, its plug-in configuration folder (the material library
// and the helper functions of node texts) and the build's plug-in folder.
#pragma once

#include <string>

namespace golden {

inline const std::string examples = KX_EXAMPLES_DIR;
inline const std::string configFolder = examples + "/config";
inline const std::string pluginFolder = KX_PLUGIN_DIR;

inline std::string scenePath(const std::string& name) { return examples + "/" + name + ".json"; }

}  // namespace golden
