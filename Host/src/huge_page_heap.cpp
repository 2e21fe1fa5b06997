/*
 * Adds glibc.malloc.hugetlb=1 to GLIBC_TUNABLES and re-executes the binary through /proc/self/exe
 * so that glibc reads the setting as the process starts. The builder returns nothing once the
 * setting is present, so the restarted process does not restart again; the variable is put back
 * only when execv returns.
 */
#include "huge_page_heap.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace uvkhost {

std::optional<std::string> tunables_with_huge_pages(const char* current) {
    constexpr std::string_view setting = "glibc.malloc.hugetlb=1";
    const std::string_view value = current ? current : "";
    // name=value pairs separated by colons
    for (std::size_t start = 0; start <= value.size();) {
        std::size_t end = value.find(':', start);
        if (end == std::string_view::npos)
            end = value.size();
        // Any value counts, so a user's "glibc.malloc.hugetlb=0" yields nothing and is kept.
        if (value.substr(start, end - start).starts_with("glibc.malloc.hugetlb="))
            return std::nullopt;
        start = end + 1;
    }
    return value.empty() ? std::string(setting) : std::string(value) + ":" + std::string(setting);
}

void restart_with_huge_page_heap(char** argv) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void)argv;
#else
    const char* before = std::getenv("GLIBC_TUNABLES");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string previous = before ? before : "";
    const std::optional<std::string> tunables = tunables_with_huge_pages(before);
    if (!tunables || ::setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
    // Not restarted: run as it is, and leave the variable to any child process as it was.
    if (before)
        ::setenv("GLIBC_TUNABLES", previous.c_str(), 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
#endif
}

}  // namespace uvkhost
