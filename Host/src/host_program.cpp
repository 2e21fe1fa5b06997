#include "host_program.h"

#include <string_view>

#include "argument.h"
#include "command_line.h"
#include "drive_path.h"
#include "export_command.h"
#include "host.h"
#include "host/plugin_manager.h"
#include "host/scene.h"
#include "host/text.h"
#include "scene_file.h"
#include "ui_transcript.h"
#include "win32/modules.h"

namespace uvkhost {
namespace {

// The program's version resource is the host's version, as plug-ins read it from the host executable.
void register_host_version() {
    WORD parts[4] = {0, 0, 0, 0};
    int i = 0;
    for (const MCHAR* c = hoststub::host_version(); *c && i < 4; ++c) {
        if (*c == u'.')
            ++i;
        else if (*c >= u'0' && *c <= u'9')
            parts[i] = WORD(parts[i] * 10 + (*c - u'0'));
    }
    win32stub::register_version_resource(reinterpret_cast<const void*>(&register_host_version), parts[0], parts[1],
                                         parts[2], parts[3]);
}

// The exporter's script function that runs the Export command on the path it is given, as it stands.
constexpr std::string_view scriptExport = "ExportToUVK";

// Runs a registered script function and prints its result. A call that showed the errors dialog failed; so did
// a script export that wrote nothing, as the Export command does.
int call(const CommandLine& cl, UiTranscript& transcript, std::ostream& out, std::ostream& err) {
    std::vector<Value*> values;
    for (const auto& text : cl.args)
        values.push_back(argument(text, hoststub::scene()));
    const bool exporting = cl.function == scriptExport && cl.args.size() == 1;
    const MSTR target = exporting ? hoststub::from_utf8(cl.args[0]) : MSTR();
    const FileStamp before(target);
    Value* result = hoststub::call_function(hoststub::from_utf8(cl.function), values);
    const bool errorsShown = transcript.print(out, err);
    out << hoststub::to_utf8(result ? result->describe() : MSTR(u"undefined")) << "\n";
    if (exporting)
        return export_status(target, before, errorsShown);
    return errorsShown ? 1 : 0;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const std::string& defaultPlugins) {
    std::string why;
    const auto cl = parse_command_line(args, defaultPlugins, why);
    if (!cl) {
        err << "uvkhost: " << why << "\n" << usage;
        return 2;
    }
    if (cl->help) {
        out << usage;
        return 0;
    }

    register_host_version();
    // From here on: a box raised while the plug-ins or the scene load is reported like those of the command.
    UiTranscript transcript;
    hoststub::PluginManager plugins;
    try {
        for (const auto& failure : plugins.load_folder(cl->plugins))
            err << "uvkhost: warning: " << failure << "\n";
    } catch (const hoststub::PluginError& e) {
        transcript.print(out, err);
        err << "uvkhost: " << e.what() << "\n";
        return 2;
    }
    const MSTR pluginFolder = drive_form(cl->plugins);
    hoststub::set_dir(APP_PLUGCFG_DIR, cl->config.empty() ? pluginFolder : drive_form(cl->config));
    hoststub::set_dir(APP_HELP_DIR, pluginFolder);

    try {
        SceneFile file = read_scene_file(cl->scene, plugins);
        file.scene->set_file_path(drive_form(cl->scene));
        show_scene(std::move(file));
    } catch (const SceneFileError& e) {
        transcript.print(out, err);
        err << "uvkhost: " << cl->scene << ": " << e.what() << "\n";
        return 2;
    }
    transcript.print(out, err);

    const bool exporting = cl->command == CommandLine::Command::exportScene;
    const std::string what = exporting ? "export" : cl->function;
    int status = 1;
    transcript.record_progress();
    try {
        status = exporting ? export_scene(plugins, cl->output, transcript, out, err) : call(*cl, transcript, out, err);
    } catch (const std::exception& e) {
        transcript.print(out, err);
        err << "uvkhost: " << what << ": " << e.what() << "\n";
    } catch (...) {
        transcript.print(out, err);
        err << "uvkhost: " << what << ": unknown exception\n";
    }
    hoststub::collect_values();
    hoststub::set_scene(nullptr);
    return status;
}

}  // namespace uvkhost
