#include "command_line.h"

namespace uvkhost {

const char* const usage =
    "usage: uvkhost [--plugins DIR] [--config DIR] --scene FILE call FUNCTION [ARG...]\n"
    "       uvkhost [--plugins DIR] [--config DIR] --scene FILE export [OUT.uvk]\n"
    "  --plugins DIR   the plug-in folder (by default the build's)\n"
    "  --config DIR    the plug-in configuration folder (by default the plug-in folder)\n"
    "  --scene FILE    the JSON scene file\n"
    "  call            calls a registered script function and prints its result\n"
    "  ARG: an integer, undefined, the name of a node or material of the scene, or else a string\n"
    "  export          exports the scene with the exporter of OUT's extension; without OUT, to a .uvk file beside\n"
    "                  the scene file\n"
    "Exit status: 0 success (export: the file was written), 1 the call failed (export: errors or no file),\n"
    "2 bad command line, plug-in folder or scene file.\n";

std::optional<CommandLine> parse_command_line(const std::vector<std::string>& args, const std::string& defaultPlugins,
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
        } else if (args[i] == "--config") {
            cl.config = args[++i];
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
    if (i >= args.size()) {
        why = "no command given";
        return std::nullopt;
    }
    const std::string& command = args[i++];
    if (command == "export") {
        cl.command = CommandLine::Command::exportScene;
        if (i + 1 < args.size()) {
            why = "export takes at most one output file";
            return std::nullopt;
        }
        if (i < args.size() && args[i].empty()) {
            why = "export needs a file name, not an empty text";
            return std::nullopt;
        }
        if (i < args.size())
            cl.output = args[i];
        return cl;
    }
    if (command != "call") {
        why = "unknown command " + command;
        return std::nullopt;
    }
    if (i >= args.size()) {
        why = "call needs a function name";
        return std::nullopt;
    }
    cl.function = args[i];
    cl.args.assign(args.begin() + i + 1, args.end());
    return cl;
}

}  // namespace uvkhost
