#include "host_program.h"

#include <climits>
#include <filesystem>
#include <optional>

#include "argument.h"
#include "host.h"
#include "host/plugin_manager.h"
#include "host/scene.h"
#include "host/text.h"
#include "scene_file.h"
#include "win32/files.h"
#include "win32/modules.h"

namespace uvkhost {
namespace {

constexpr const char* usage =
    "usage: uvkhost [--plugins DIR] --scene FILE call FUNCTION [ARG...]\n"
    "  --plugins DIR   the plug-in folder (by default the build's)\n"
    "  --scene FILE    the JSON scene file\n"
    "  call            calls a registered script function and prints its result\n"
    "  ARG: an integer, undefined, the name of a node or material of the scene, or else a string\n"
    "Exit status: 0 success, 1 the call failed, 2 bad command line, plug-in folder or scene file.\n";

struct CommandLine {
    bool help = false;
    std::string plugins;
    std::string scene;
    std::string function;
    std::vector<std::string> args;
};

// Empty on a bad command line, with the reason in `why`.
std::optional<CommandLine> parse(const std::vector<std::string>& args, const std::string& defaultPlugins,
                                 std::string& why) {
    CommandLine cl;
    cl.plugins = defaultPlugins;
    std::size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        if (args[i] == "--help") {
            cl.help = true;
            return cl;
        }
        if (i + 1 >= args.size()) {
            why = args[i] + " needs a value";
            return std::nullopt;
        }
        if (args[i] == "--plugins") {
            cl.plugins = args[++i];
        } else if (args[i] == "--scene") {
            cl.scene = args[++i];
        } else {
            why = "unknown option " + args[i];
            return std::nullopt;
        }
    }
    if (cl.scene.empty()) {
        why = "no scene file given";
        return std::nullopt;
    }
    if (i >= args.size() || args[i] != "call") {
        why = i < args.size() ? "unknown command " + args[i] : "no command given";
        return std::nullopt;
    }
    if (++i >= args.size()) {
        why = "call needs a function name";
        return std::nullopt;
    }
    cl.function = args[i];
    cl.args.assign(args.begin() + i + 1, args.end());
    return cl;
}

// What a plug-in sees of a POSIX path the user typed: its drive form.
MSTR drive_form(const std::string& posix) {
    const MSTR path = hoststub::from_utf8(std::filesystem::absolute(posix).lexically_normal().string());
    std::u16string buffer(MAX_PATH, u'\0');
    DWORD n = GetFullPathNameW(path.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
    if (n >= buffer.size()) {
        buffer.assign(n, u'\0');
        n = GetFullPathNameW(path.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
    }
    buffer.resize(n < buffer.size() ? n : 0);
    return buffer;
}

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

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const std::string& defaultPlugins) {
    std::string why;
    const auto cl = parse(args, defaultPlugins, why);
    if (!cl) {
        err << "uvkhost: " << why << "\n" << usage;
        return 2;
    }
    if (cl->help) {
        out << usage;
        return 0;
    }

    register_host_version();
    hoststub::PluginManager plugins;
    try {
        for (const auto& failure : plugins.load_folder(cl->plugins))
            err << "uvkhost: warning: " << failure << "\n";
    } catch (const hoststub::PluginError& e) {
        err << "uvkhost: " << e.what() << "\n";
        return 2;
    }
    const MSTR pluginFolder = drive_form(cl->plugins);
    hoststub::set_dir(APP_PLUGCFG_DIR, pluginFolder);
    hoststub::set_dir(APP_HELP_DIR, pluginFolder);

    try {
        SceneFile file = read_scene_file(cl->scene, plugins);
        file.scene->set_file_path(drive_form(cl->scene));
        show_scene(std::move(file));
    } catch (const SceneFileError& e) {
        err << "uvkhost: " << cl->scene << ": " << e.what() << "\n";
        return 2;
    }

    int status = 0;
    try {
        std::vector<Value*> values;
        for (const auto& text : cl->args)
            values.push_back(argument(text, hoststub::scene()));
        Value* result = hoststub::call_function(hoststub::from_utf8(cl->function), values);
        out << hoststub::to_utf8(result ? result->describe() : MSTR(u"undefined")) << "\n";
    } catch (const std::exception& e) {
        err << "uvkhost: " << cl->function << ": " << e.what() << "\n";
        status = 1;
    } catch (...) {
        err << "uvkhost: " << cl->function << ": unknown exception\n";
        status = 1;
    }
    hoststub::collect_values();
    hoststub::set_scene(nullptr);
    return status;
}

}  // namespace uvkhost
