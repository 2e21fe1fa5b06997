// Runs the built `uvkhost` in a child process, as a user does, and what the independent tools say of its files.
#pragma once

#include <string>
#include <vector>

namespace golden {

struct ProgramRun {
    int status = -1;  // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// `uvkhost` with these arguments (each quoted for the shell), stdout and stderr kept in `folder`; `shellPrefix` runs
// in the same shell first (a `ulimit`, say).
ProgramRun runUvkhost(const std::vector<std::string>& args, const std::string& folder,
                      const std::string& shellPrefix = "");
// `count` processes of `uvkhost` with the same arguments started at once; each one's run, once all have ended.
std::vector<ProgramRun> runUvkhostTogether(int count, const std::vector<std::string>& args, const std::string& folder);

// The md5sum tool's digest of a file, in lower-case hex; empty when the tool fails.
std::string md5sumOf(const std::string& path);

// The whole content of a file; empty when it cannot be read.
std::string fileText(const std::string& path);

}  // namespace golden
