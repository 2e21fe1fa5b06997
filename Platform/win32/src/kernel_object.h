// Every HANDLE the stand-in gives out points at a KernelObject; CloseHandle deletes it.
#pragma once

#include "win32/errors.h"
#include "win32/types.h"

namespace win32stub {

// What GetCurrentThread() answers; it names no kernel object.
inline HANDLE const current_thread_pseudo_handle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Blocks until signalled or the time runs out; objects that cannot be waited on answer WAIT_FAILED.
    virtual DWORD wait(DWORD milliseconds);
    // Writes all bytes or fails with the last error set; objects that cannot be written answer
    // ERROR_INVALID_HANDLE.
    virtual BOOL write(const void* data, DWORD size, DWORD* written);
    // What CloseHandle reports before it deletes the object: TRUE, or FALSE with the last error set.
    virtual BOOL close_handle() { return TRUE; }
};

HANDLE to_handle(KernelObject* object);

// The object behind a handle, or null with last error ERROR_INVALID_HANDLE for null, the invalid value, the
// current-thread pseudo-handle or an object of another kind.
KernelObject* object_from_handle(HANDLE handle);

template <class T>
T* object_from_handle(HANDLE handle) {
    auto* object = dynamic_cast<T*>(object_from_handle(handle));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace win32stub
