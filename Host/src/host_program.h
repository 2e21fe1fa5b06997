// The stand-in host program: loads the plug-in modules, reads a scene file and runs one command on it (the usage
// in command_line.h). Results go to `out`, messages to `err`. Returns the exit status: 0 on success, 2 for a bad
// command line, plug-in folder or scene file; 1 when a call fails (unknown function, script error, any exception
// of the plug-in) or an export reports errors or writes nothing.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace uvkhost {

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const std::string& defaultPlugins);

}  // namespace uvkhost
