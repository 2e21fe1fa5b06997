#include "heap_tunables.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace uvkhost {
namespace {

// 32 MiB steps: the reading threads' heaps grow a few times instead of hundreds. Blocks up to 1 GiB come from the
// heap, and up to 1 GiB freed at its top stays there: glibc would map each large block afresh (a million-triangle
// mesh's corner records, the model file written whole in memory) and unmap it when freed, so that every export
// faulted in and zeroed its pages again. The program is short-lived and reuses what it frees.
constexpr std::string_view settings[] = {"glibc.malloc.hugetlb=1", "glibc.malloc.top_pad=33554432",
                                         "glibc.malloc.mmap_threshold=1073741824",
                                         "glibc.malloc.trim_threshold=1073741824"};

// Set in the restarted process's environment alone: "=" and the caller's GLIBC_TUNABLES, or "-" when it had none.
constexpr const char* kCallerTunables = "UVKHOST_CALLER_TUNABLES";

// Whether the colon-separated name=value list sets the name.
bool sets(std::string_view list, std::string_view name) {
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(':', start);
        if (end == std::string_view::npos)
            end = list.size();
        const std::string_view item = list.substr(start, end - start);
        if (item.size() > name.size() && item.starts_with(name) && item[name.size()] == '=')
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::optional<std::string> tunables_for_large_scenes(const char* current) {
    std::string value = current ? current : "";
    bool added = false;
    for (const std::string_view setting : settings) {
        if (sets(value, setting.substr(0, setting.find('='))))
            continue;
        if (!value.empty())
            value += ':';
        value += setting;
        added = true;
    }
    if (!added)
        return std::nullopt;
    return value;
}

void restart_with_heap_tunables(char** argv) {
    // The restarted process: glibc has taken its settings, so the programs it starts get the caller's environment
    // back. It never restarts again, even where glibc drops settings (a set-ID program runs in its secure mode).
    if (const char* mark = std::getenv(kCallerTunables)) {
        const std::string caller = mark;
        ::unsetenv(kCallerTunables);
        if (caller.starts_with('='))
            ::setenv("GLIBC_TUNABLES", caller.c_str() + 1, 1);
        else
            ::unsetenv("GLIBC_TUNABLES");
        return;
    }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void)argv;
#else
    const char* before = std::getenv("GLIBC_TUNABLES");
    const std::string previous = before ? before : "";
    const std::optional<std::string> tunables = tunables_for_large_scenes(before);
    if (!tunables)
        return;
    // The program's own path rather than /proc/self/exe, so the process keeps its name.
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return;
    self[length] = '\0';
    if (::setenv(kCallerTunables, before ? ("=" + previous).c_str() : "-", 1) == 0 &&
        ::setenv("GLIBC_TUNABLES", tunables->c_str(), 1) == 0)
        ::execv(self, argv);
    // Not restarted: run as it is, and leave the environment to any child process as it was.
    ::unsetenv(kCallerTunables);
    if (before)
        ::setenv("GLIBC_TUNABLES", previous.c_str(), 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
#endif
}

}  // namespace uvkhost
