// The build's plug-in modules a whole export loads (the material utility, the argument controllers, the exporter),
// loaded once for a benchmark program on first use. KX_PLUGIN_DIR names the build's plug-in folder.
#pragma once

#include <string>

#include "host/plugin_manager.h"

namespace uvkhost::bench {

inline hoststub::PluginManager& plugins() {
    static hoststub::PluginManager manager;
    if (manager.modules().empty())
        for (const char* module : {"Pellmark.so", "Kivrel.so", "Torvane.so"})
            manager.load(std::string(KX_PLUGIN_DIR) + "/" + module);
    return manager;
}

}  // namespace uvkhost::bench
