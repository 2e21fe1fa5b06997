// Test controls of the thread stand-in.
#pragma once

#include <string>
#include <vector>

#include "win32/threads.h"

namespace win32stub::testing {

// Replaces the process and system affinity masks (the system mask also decides the processor information);
// `reset_affinity_masks` goes back to the machine's real masks.
WIN32STUB_API void set_affinity_masks(DWORD_PTR process, DWORD_PTR system);
WIN32STUB_API void reset_affinity_masks();

// While set, CreateThread fails with ERROR_NOT_ENOUGH_MEMORY.
WIN32STUB_API void fail_thread_creation(bool fail);

// Descriptions of the threads alive now that have one, in no particular order.
WIN32STUB_API std::vector<std::u16string> live_thread_descriptions();

// Whether the calling thread is in background processing mode, and how often any thread entered and left it.
WIN32STUB_API bool in_background_mode();
struct BackgroundTransitions {
    int begins;
    int ends;
};
WIN32STUB_API BackgroundTransitions background_transitions();

// Forgets the calling thread's own affinity mask and ideal processor (back to the process mask and processor 0).
WIN32STUB_API void reset_thread_placement();

}  // namespace win32stub::testing
