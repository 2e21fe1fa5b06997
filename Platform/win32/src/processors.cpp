#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <bit>

#include "processors.h"
#include "win32/errors.h"
#include "win32/testing/threads.h"
#include "win32/threads.h"

namespace {

DWORD_PTR real_system_mask() {
    long count = sysconf(_SC_NPROCESSORS_CONF);
    if (count < 1)
        count = 1;
    if (count >= 64)
        return ~DWORD_PTR{0};
    return (DWORD_PTR{1} << count) - 1;
}

DWORD_PTR real_process_mask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return real_system_mask();
    DWORD_PTR mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET(cpu, &set))
            mask |= DWORD_PTR{1} << cpu;
    return mask;
}

// 0 means "not replaced": a real mask is never 0.
std::atomic<DWORD_PTR> process_override{0};
std::atomic<DWORD_PTR> system_override{0};

}  // namespace

namespace win32stub {

DWORD_PTR process_affinity_mask() {
    DWORD_PTR mask = process_override.load();
    return mask ? mask : real_process_mask();
}

DWORD_PTR system_affinity_mask() {
    DWORD_PTR mask = system_override.load();
    return mask ? mask : real_system_mask();
}

void testing::set_affinity_masks(DWORD_PTR process, DWORD_PTR system) {
    process_override = process;
    system_override = system;
}

void testing::reset_affinity_masks() {
    set_affinity_masks(0, 0);
}

}  // namespace win32stub

extern "C" HANDLE GetCurrentProcess() {
    return INVALID_HANDLE_VALUE;
}

extern "C" BOOL GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask) {
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!processMask || !systemMask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *processMask = win32stub::process_affinity_mask();
    *systemMask = win32stub::system_affinity_mask();
    return TRUE;
}

extern "C" BOOL GetLogicalProcessorInformation(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION buffer, DWORD* length) {
    if (!length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD_PTR mask = win32stub::system_affinity_mask();
    DWORD needed = static_cast<DWORD>(std::popcount(mask) * sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    if (!buffer || *length < needed) {
        *length = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    for (int cpu = 0; cpu < 64; ++cpu) {
        if (!(mask & (DWORD_PTR{1} << cpu)))
            continue;
        *buffer = {};
        buffer->ProcessorMask = DWORD_PTR{1} << cpu;
        buffer->Relationship = RelationProcessorCore;
        ++buffer;
    }
    *length = needed;
    return TRUE;
}
