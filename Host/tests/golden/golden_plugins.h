// What the golden-scene tests share: the example folder, its plug-in configuration folder (the material library
// and the helper functions of node texts) and the build's plug-in folder.
#pragma once

#include <filesystem>
#include <string>

#include "host/text.h"

namespace golden {

inline const std::string examples = KX_EXAMPLES_DIR;
inline const std::string configFolder = examples + "/config";
inline const std::string pluginFolder = KX_PLUGIN_DIR;

inline const char* const scenes[] = {"hangar", "rig", "controls", "beacons"};

inline std::string scenePath(const std::string& name) { return examples + "/" + name + ".json"; }

// A POSIX path as plug-ins see it: drive C: is the POSIX root.
inline MSTR driveForm(const std::string& posix) {
    MSTR path = u"C:" + hoststub::from_utf8(std::filesystem::absolute(posix).lexically_normal().string());
    for (char16_t& c : path)
        if (c == u'/')
            c = u'\\';
    return path;
}

}  // namespace golden
