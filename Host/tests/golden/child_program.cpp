#include "child_program.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace golden {
namespace {

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ProgramRun runUvkhost(const std::vector<std::string>& args, const std::string& folder) {
    std::string command = quoted(KX_UVKHOST);
    for (const std::string& arg : args)
        command += " " + quoted(arg);
    const std::string out = folder + "/stdout.txt", err = folder + "/stderr.txt";
    command += " > " + quoted(out) + " 2> " + quoted(err);
    const int wait = std::system(command.c_str());
    ProgramRun run;
    run.status = wait != -1 && WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    run.out = fileText(out);
    run.err = fileText(err);
    return run;
}

std::string md5sumOf(const std::string& path) {
    const std::string digestFile = path + ".md5";
    if (std::system(("md5sum " + quoted(path) + " > " + quoted(digestFile)).c_str()) != 0)
        return {};
    return fileText(digestFile).substr(0, 32);
}

}  // namespace golden
