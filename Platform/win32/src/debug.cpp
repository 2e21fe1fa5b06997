#include <signal.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>

#include "win32/debug.h"
#include "win32/testing/debug.h"

namespace {

std::atomic<bool> debugger_present{false};
std::atomic<unsigned> break_count{0};

std::mutex capture_mutex;
bool capturing = false;
std::u16string captured;

bool traced() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::stol(line.substr(10)) != 0;
    return false;
}

}  // namespace

extern "C" void OutputDebugStringW(LPCWSTR text) {
    if (!text)
        return;
    std::lock_guard lock(capture_mutex);
    if (capturing)
        captured += text;
}

extern "C" BOOL IsDebuggerPresent() {
    return debugger_present.load() ? TRUE : FALSE;
}

extern "C" void DebugBreak() {
    if (traced())
        raise(SIGTRAP);
    else
        ++break_count;
}

namespace win32stub::testing {

void set_debugger_present(bool present) {
    debugger_present = present;
}

void capture_debug_output(bool on) {
    std::lock_guard lock(capture_mutex);
    capturing = on;
}

std::u16string take_debug_output() {
    std::lock_guard lock(capture_mutex);
    return std::exchange(captured, {});
}

unsigned debug_break_count() {
    return break_count;
}

}  // namespace win32stub::testing
