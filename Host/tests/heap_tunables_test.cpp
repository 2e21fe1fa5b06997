#include "heap_tunables.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "test_folder.h"

extern char** environ;

namespace uvkhost {
namespace {

struct ProgramRun {
    bool ended = false;  // false: still running at the deadline, and killed
    int status = -1;
    std::string out;
};

// Runs the program with exactly `environment`, its output into a file of `folder`.
ProgramRun runProgram(const TestFolder& folder, const std::vector<std::string>& args,
                      std::vector<std::string> environment) {
    const std::string output = folder.path("program.out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv, envp;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    ProgramRun run;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        return run;
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!run.ended && std::chrono::steady_clock::now() < deadline) {
        run.ended = waitpid(child, &run.status, WNOHANG) == child;
        if (!run.ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!run.ended) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    std::ifstream in(output);
    run.out.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

// The caller's environment without the variables a test sets itself.
std::vector<std::string> environmentWithout(std::initializer_list<std::string_view> names) {
    std::vector<std::string> kept;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view text = *variable;
        bool drop = false;
        for (std::string_view name : names)
            drop = drop || (text.starts_with(name) && text.size() > name.size() && text[name.size()] == '=');
        if (!drop)
            kept.emplace_back(text);
    }
    return kept;
}

TEST(HeapTunablesTest, AddsWhatTheTunablesDoNotChooseAlready) {
    const std::string rest = "glibc.malloc.mmap_threshold=1073741824:glibc.malloc.trim_threshold=1073741824";
    const std::string all = "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=33554432:" + rest;
    struct Case {
        std::optional<std::string> current;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, all},
        {"", all},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:" + all},
        {all, std::nullopt},
        // the user's own choices, off included, hold
        {"glibc.malloc.top_pad=0:glibc.malloc.hugetlb=0:" + rest, std::nullopt},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0:glibc.malloc.top_pad=33554432:" + rest},
        {"glibc.malloc.arena_max=2:glibc.malloc.top_pad=1:glibc.malloc.trim_threshold=0",
         "glibc.malloc.arena_max=2:glibc.malloc.top_pad=1:glibc.malloc.trim_threshold=0:glibc.malloc.hugetlb=1:"
         "glibc.malloc.mmap_threshold=1073741824"},
        // a longer name with the same beginning is another setting
        {"glibc.malloc.hugetlbx=1:xglibc.malloc.top_pad=0", "glibc.malloc.hugetlbx=1:xglibc.malloc.top_pad=0:" + all},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tunables_for_large_scenes(c.current ? c.current->c_str() : nullptr), c.expected)
            << c.current.value_or("(unset)");
}

TEST(HeapTunablesTest, ProgramsStartedAfterAnExportGetTheCallersEnvironment) {
    TestFolder folder;
    const std::string scene = folder.write("scene.json", R"({"nodes": [{"name": "Environment"}]})");
    const std::string output = folder.path("environment.txt");
    const std::vector<std::string> command = {KX_UVKHOST, "--plugins", KX_TEST_EXPORTER_DIR, "--scene", scene,
                                              "export", output};
    const std::string callerOwn = "glibc.malloc.arena_max=2";
    for (const std::string* tunables : {static_cast<const std::string*>(nullptr), &callerOwn}) {
        std::vector<std::string> environment = environmentWithout({"GLIBC_TUNABLES", "UVKHOST_CALLER_TUNABLES"});
        if (tunables)
            environment.push_back("GLIBC_TUNABLES=" + *tunables);
        const ProgramRun run = runProgram(folder, command, environment);
        ASSERT_TRUE(run.ended);
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
        std::ifstream in(output);
        const std::string seen(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(seen, "GLIBC_TUNABLES: " + (tunables ? *tunables : "unset") + "\nUVKHOST_CALLER_TUNABLES: unset\n");
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Such a program runs in glibc's secure mode, which drops heap settings from GLIBC_TUNABLES: the program never sees
// them all, and restarts once only.
TEST(HeapTunablesTest, ASetGroupIdCopyOfTheProgramAnswers) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a copy a group other than its own";
    TestFolder folder;
    const std::string copy = folder.path("uvkhost");
    std::filesystem::copy_file(KX_UVKHOST, copy);
    ASSERT_EQ(chown(copy.c_str(), 0, 54321), 0);
    ASSERT_EQ(chmod(copy.c_str(), 02755), 0);
    const ProgramRun run = runProgram(folder, {copy, "--help"}, environmentWithout({"GLIBC_TUNABLES"}));
    ASSERT_TRUE(run.ended) << "still running after 30 s";
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    EXPECT_TRUE(run.out.starts_with("usage: uvkhost")) << run.out;
}
#endif

}  // namespace
}  // namespace uvkhost
