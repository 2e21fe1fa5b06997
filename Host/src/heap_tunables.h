// A large scene makes a few hundred megabytes of small heap blocks, on the reading threads and then on the main
// one, and a large mesh arrays of tens of megabytes in every step of the export. With 4 KiB pages their first-touch
// page faults cost about as much as the export's own work, heaps that grow by small steps make the reading threads
// wait on each other's growth, and blocks that glibc maps on their own come back as fresh pages on every use. glibc
// takes the settings for these, huge pages (glibc.malloc.hugetlb), a larger step (glibc.malloc.top_pad) and a
// higher bound for mapped blocks (glibc.malloc.mmap_threshold, with glibc.malloc.trim_threshold to keep what is
// freed), only from GLIBC_TUNABLES as a process starts (mallopt caps the bound at 32 MiB): the program therefore
// starts itself once more with them added.
#pragma once

#include <optional>
#include <string>

namespace uvkhost {

// GLIBC_TUNABLES with the settings for large scenes, from its current value (null when unset); a setting the value
// already has keeps its value, so a user's own choice holds. Nothing when the value has them all.
std::optional<std::string> tunables_for_large_scenes(const char* current);

// Starts the program again (`argv` as given) with those settings, once at most: in the restarted process it gives
// the environment back as the caller had it, for the programs started from there, and returns. Returns too when no
// restart is needed or none can be made, and in builds whose sanitizer brings its own allocator.
void restart_with_heap_tunables(char** argv);

}  // namespace uvkhost
