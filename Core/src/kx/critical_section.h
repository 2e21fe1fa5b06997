// kx::CriticalSection: owning, re-entrant lock over a Win32 critical section.
// BasicLockable, so std::unique_lock / std::lock_guard serve as its scoped lock (a unique_lock without a
// section throws std::system_error operation_not_permitted; one that already owns it resource_deadlock_would_occur).
#pragma once

#include "win32/sync.h"

namespace kx {

class CriticalSection {
public:
    explicit CriticalSection(DWORD spin_count = 0);
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter() { EnterCriticalSection(&section_); }
    void leave() { LeaveCriticalSection(&section_); }

    void lock() { enter(); }
    void unlock() { leave(); }

private:
    CRITICAL_SECTION section_;
};

}  // namespace kx
