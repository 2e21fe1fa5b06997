/*
 * Produces a name for the calling thread to use in log lines. The first call on a thread converts
 * the thread's description to UTF-8 in a 128-byte thread-local buffer, or writes the decimal
 * thread id, and every later call on that thread returns the same buffer.
 */
#include "kx_log/thread_name.h"

#include <cstring>

#include "kx/format.h"
#include "win32/text.h"
#include "win32/threads.h"

namespace kx_log {

namespace {

void compute(char (&name)[128]) {
    name[0] = 0;
    LPWSTR description = nullptr;
    if (SUCCEEDED(GetThreadDescription(GetCurrentThread(), &description)) && description) {
        int n = WideCharToMultiByte(CP_UTF8, 0, description, -1, name, sizeof name, nullptr, nullptr);
        // n is 0 on any conversion failure, not only overflow; a full-size retry that also fails
        // leaves name empty.
        if (n == 0) {
            // Longer than the buffer: keep what fits rather than lose the name.
            int full = WideCharToMultiByte(CP_UTF8, 0, description, -1, nullptr, 0, nullptr, nullptr);
            if (full > 0) {
                auto* whole = new char[full];
                WideCharToMultiByte(CP_UTF8, 0, description, -1, whole, full, nullptr, nullptr);
                std::memcpy(name, whole, sizeof name - 1);
                name[sizeof name - 1] = 0;
                delete[] whole;
            }
        }
        LocalFree(description);
    }
    // Reached with an empty name when there is no description, it is empty, or it could not be
    // converted.
    if (name[0] == 0)
        kx_snprintf(name, sizeof name, "%u", static_cast<unsigned>(GetCurrentThreadId()));
}

}  // namespace

const char* current_thread_name() {
    thread_local char name[128];
    thread_local bool known = false;
    // Both statics are per thread, so each thread computes once, and the pointer stays valid for
    // that thread's lifetime.
    if (!known) {
        compute(name);
        known = true;
    }
    return name;
}

}  // namespace kx_log
