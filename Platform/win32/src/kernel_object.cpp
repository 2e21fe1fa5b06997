#include "kernel_object.h"

#include "win32/errors.h"
#include "win32/sync.h"

namespace win32stub {

DWORD KernelObject::wait(DWORD) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

BOOL KernelObject::write(const void*, DWORD, DWORD* written) {
    if (written)
        *written = 0;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

HANDLE to_handle(KernelObject* object) {
    return object;
}

KernelObject* object_from_handle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || handle == current_thread_pseudo_handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<KernelObject*>(handle);
}

}  // namespace win32stub

extern "C" BOOL CloseHandle(HANDLE handle) {
    auto* object = win32stub::object_from_handle(handle);
    if (!object)
        return FALSE;
    const BOOL closed = object->close_handle();
    delete object;
    return closed;
}

extern "C" DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto* object = win32stub::object_from_handle(handle);
    return object ? object->wait(milliseconds) : WAIT_FAILED;
}
