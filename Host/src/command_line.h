// The command line of the stand-in host program:
//   uvkhost [--plugins DIR] [--config DIR] --scene FILE call FUNCTION [ARG...]
//   uvkhost [--plugins DIR] [--config DIR] --scene FILE export [OUT]
//   uvkhost --help
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace uvkhost {

extern const char* const usage;

struct CommandLine {
    enum class Command { call, exportScene };

    bool help = false;
    std::string plugins;
    std::string config;  // the plug-in configuration folder; empty: the plug-in folder
    std::string scene;
    Command command = Command::call;
    std::string function;             // call
    std::vector<std::string> args;    // call
    std::optional<std::string> output;  // export
};

// Empty on a bad command line, with the reason in `why`.
std::optional<CommandLine> parse_command_line(const std::vector<std::string>& args, const std::string& defaultPlugins,
                                              std::string& why);

}  // namespace uvkhost
