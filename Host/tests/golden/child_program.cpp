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

std::string uvkhostCommand(const std::vector<std::string>& args) {
    std::string command = quoted(KX_UVKHOST);
    for (const std::string& arg : args)
        command += " " + quoted(arg);
    return command;
}

}  // namespace

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ProgramRun runUvkhost(const std::vector<std::string>& args, const std::string& folder,
                      const std::string& shellPrefix) {
    const std::string out = folder + "/stdout.txt", err = folder + "/stderr.txt";
    const std::string command = shellPrefix + uvkhostCommand(args) + " > " + quoted(out) + " 2> " + quoted(err);
    const int wait = std::system(command.c_str());
    ProgramRun run;
    run.status = wait != -1 && WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    run.out = fileText(out);
    run.err = fileText(err);
    return run;
}

std::vector<ProgramRun> runUvkhostTogether(int count, const std::vector<std::string>& args,
                                           const std::string& folder) {
    auto file = [&](const char* what, int i) { return folder + "/" + what + std::to_string(i) + ".txt"; };
    std::string command;
    for (int i = 0; i < count; ++i)
        command += "(" + uvkhostCommand(args) + " > " + quoted(file("stdout", i)) + " 2> " +
                   quoted(file("stderr", i)) + "; echo $? > " + quoted(file("status", i)) + ") & ";
    command += "wait";
    std::vector<ProgramRun> runs(count);
    if (std::system(command.c_str()) != 0)
        return runs;
    for (int i = 0; i < count; ++i) {
        const std::string status = fileText(file("status", i));
        runs[i].status = status.empty() ? -1 : std::stoi(status);
        runs[i].out = fileText(file("stdout", i));
        runs[i].err = fileText(file("stderr", i));
    }
    return runs;
}

std::string md5sumOf(const std::string& path) {
    const std::string digestFile = path + ".md5";
    if (std::system(("md5sum " + quoted(path) + " > " + quoted(digestFile)).c_str()) != 0)
        return {};
    return fileText(digestFile).substr(0, 32);
}

}  // namespace golden
