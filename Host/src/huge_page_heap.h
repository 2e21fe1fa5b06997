// A large scene makes a few hundred megabytes of small heap blocks, and with 4 KiB pages their first-touch page
// faults cost about as much as the export's own work. glibc backs its heap with transparent huge pages when its
// tunable glibc.malloc.hugetlb says so, but it reads that setting from GLIBC_TUNABLES only as a process starts:
// the program therefore starts itself once more with the setting added.
#pragma once

#include <optional>
#include <string>

namespace uvkhost {

// GLIBC_TUNABLES with huge pages asked for, from its current value (null when unset). Nothing when the value
// already sets glibc.malloc.hugetlb, so that a user's own choice holds and the program restarts at most once.
std::optional<std::string> tunables_with_huge_pages(const char* current);

// Starts the program again (`argv` as given) with that setting. Returns when no restart is needed or none can be
// made, and in builds whose sanitizer brings its own allocator.
void restart_with_huge_page_heap(char** argv);

}  // namespace uvkhost
