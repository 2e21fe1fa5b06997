// Arbitrary bytes as a scene file, read with the plug-ins whose objects scenes hold (so their own Load takes the
// fuzzed saved data too). A file that loads is shown as the host's scene and exported once, by the loaded
// exporter module as the host's Export command runs it, into a temporary file.
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "drive_path.h"
#include "export_command.h"
#include "host.h"
#include "host/plugin_manager.h"
#include "host/testing/reset.h"
#include "scene_file.h"
#include "ui_transcript.h"
#include "win32/testing/files.h"

namespace {

hoststub::PluginManager& plugins() {
    static hoststub::PluginManager* manager = [] {
        auto* m = new hoststub::PluginManager;  // kept loaded until the process ends, as the host keeps them
        for (const char* module : {"Pellmark.so", "Kivrel.so", "Torvane.so"})
            m->load(std::string(KX_PLUGIN_DIR) + "/" + module);
        return m;
    }();
    return *manager;
}

const MSTR& configFolder() {
    static const MSTR folder = uvkhost::drive_form(KX_EXAMPLES_CONFIG_DIR);
    return folder;
}

// On a temporary drive that lives as long as the process.
const std::string& outputFile() {
    static win32stub::testing::TempDrive drive('F');
    static const std::string path = drive.posix("out.uvk");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hoststub::PluginManager& classes = plugins();
    // The example library, so that saved material attributes find their entries.
    hoststub::set_dir(APP_PLUGCFG_DIR, configFolder());
    try {
        uvkhost::show_scene(uvkhost::parse_scene(std::string_view(reinterpret_cast<const char*>(data), size), classes));
    } catch (const uvkhost::SceneFileError&) {
        hoststub::testing::reset_host();
        return 0;
    }
    {
        uvkhost::UiTranscript transcript;
        transcript.record_progress();
        std::ostringstream shown;
        uvkhost::export_scene(classes, outputFile(), transcript, shown, shown);
    }
    std::filesystem::remove(outputFile());
    hoststub::testing::reset_host();
    return 0;
}
