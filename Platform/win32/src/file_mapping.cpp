#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

#include "file_handles.h"
#include "file_system.h"
#include "win32/file_mapping.h"
#include "win32/files.h"
#include "win32/testing/files.h"

using namespace win32stub;

namespace {

class Mapping final : public KernelObject {
public:
    Mapping(int fd, unsigned long long size) : fd(fd), size(size) {}
    ~Mapping() override { close(fd); }
    const int fd;
    const unsigned long long size;
};

std::mutex views_mutex;
std::map<const void*, std::size_t>& views() {
    static std::map<const void*, std::size_t> table;
    return table;
}
DWORD map_view_fault = ERROR_SUCCESS;

}  // namespace

namespace win32stub::testing {
void fail_next_map_view(DWORD error) {
    std::lock_guard lock(views_mutex);
    map_view_fault = error;
}
}  // namespace win32stub::testing

extern "C" HANDLE CreateFileMappingW(HANDLE handle, void*, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                                     LPCWSTR name) {
    if (name || protect != PAGE_READONLY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    File* file = object_from_handle<File>(handle);
    if (!file)
        return nullptr;
    if (!(file->access() & (GENERIC_READ | GENERIC_ALL))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat st;
    fstat(file->fd(), &st);
    unsigned long long size = (static_cast<unsigned long long>(maximumSizeHigh) << 32) | maximumSizeLow;
    unsigned long long file_size = static_cast<unsigned long long>(st.st_size);
    if (size == 0 && file_size == 0) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    if (size > file_size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a read-only mapping cannot grow its file
        return nullptr;
    }
    int fd = dup(file->fd());
    if (fd < 0) {
        SetLastError(error_from_errno(errno, {}));
        return nullptr;
    }
    return to_handle(new Mapping(fd, size ? size : file_size));
}

extern "C" void* MapViewOfFileEx(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes,
                                 void* baseAddress) {
    auto* mapping = object_from_handle<Mapping>(handle);
    if (!mapping)
        return nullptr;
    {
        std::lock_guard lock(views_mutex);
        if (DWORD fault = std::exchange(map_view_fault, ERROR_SUCCESS)) {
            SetLastError(fault);
            return nullptr;
        }
    }
    if (access != FILE_MAP_READ || baseAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    unsigned long long offset = (static_cast<unsigned long long>(offsetHigh) << 32) | offsetLow;
    if (offset % static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    if (offset >= mapping->size || bytes > mapping->size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::size_t length = bytes ? bytes : static_cast<std::size_t>(mapping->size - offset);
    void* view = mmap(nullptr, length, PROT_READ, MAP_SHARED, mapping->fd, static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        SetLastError(error_from_errno(errno, {}));
        return nullptr;
    }
    std::lock_guard lock(views_mutex);
    views()[view] = length;
    return view;
}

extern "C" void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    return MapViewOfFileEx(mapping, access, offsetHigh, offsetLow, bytes, nullptr);
}

extern "C" BOOL UnmapViewOfFile(const void* view) {
    std::size_t length;
    {
        std::lock_guard lock(views_mutex);
        auto it = views().find(view);
        if (it == views().end())
            return fail(ERROR_INVALID_PARAMETER);
        length = it->second;
        views().erase(it);
    }
    munmap(const_cast<void*>(view), length);
    return TRUE;
}
