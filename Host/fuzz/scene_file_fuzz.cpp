// Arbitrary bytes as a scene file, read with the plug-ins whose objects scenes hold (so their own Load takes the
// fuzzed saved data too). A file that loads is shown as the host's scene and then dropped.
#include <cstdint>
#include <string_view>

#include "host.h"
#include "host/plugin_manager.h"
#include "host/testing/reset.h"
#include "scene_file.h"

namespace {

hoststub::PluginManager& plugins() {
    static hoststub::PluginManager* manager = [] {
        auto* m = new hoststub::PluginManager;  // kept loaded until the process ends, as the host keeps them
        m->load(KX_PLUGIN_DIR "/Pellmark.so");
        m->load(KX_PLUGIN_DIR "/Kivrel.so");
        return m;
    }();
    return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hoststub::PluginManager& classes = plugins();
    // The example library, so that saved material attributes find their entries.
    hoststub::set_dir(APP_PLUGCFG_DIR, KX_FUZZ_CONFIG_DIR);
    try {
        uvkhost::show_scene(uvkhost::parse_scene(std::string_view(reinterpret_cast<const char*>(data), size), classes));
    } catch (const uvkhost::SceneFileError&) {
    }
    hoststub::testing::reset_host();
    return 0;
}
