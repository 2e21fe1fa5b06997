#include "kx/critical_section.h"

namespace kx {

// Creates the Win32 critical section, using a spin count only when it is nonzero, and deletes it
// on destruction.
CriticalSection::CriticalSection(DWORD spin_count) {
    if (spin_count != 0)
        InitializeCriticalSectionAndSpinCount(&section_, spin_count);
    else
        InitializeCriticalSection(&section_);
}

CriticalSection::~CriticalSection() {
    DeleteCriticalSection(&section_);
}

}  // namespace kx
