#include "kxvfs/os_files.h"

#include "kx/utf8.h"
#include "kxvfs/Drivers/DataProviders/win_file_raw.h"
#include "kxvfs/log.h"
#include "kxvfs/mapped_file_buffer.h"
#include "kxvfs/wide_path.h"
#include "win32/com.h"
#include "win32/file_mapping.h"
#include "win32/files.h"
#include "win32/shell.h"
#include "win32/sync.h"
#include "win32/text.h"

namespace kxvfs {

namespace {

constexpr std::uint64_t kReadWholeBelow = 0x100000;

int length_of(std::string_view text) {
    return static_cast<int>(text.size());
}

// Reads the open file's `size` bytes into `data`; true only when all of them came.
bool read_whole(HANDLE file, void* data, std::uint64_t size) {
    DWORD done = 0;
    return ReadFile(file, data, static_cast<DWORD>(size), &done, nullptr) && done == size;
}

}  // namespace

bool os_stat(std::string_view path, FileStat& out) {
    WidePath wide;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!wide.assign(path) || !GetFileAttributesExW(wide.text, GetFileExInfoStandard, &data))
        return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        out.type = FILE_TYPE_DIRECTORY;
        out.size = 0;
    } else {
        out.type = FILE_TYPE_FILE;
        out.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    out.mtime = filetime_to_time(data.ftLastWriteTime);
    return true;
}

HANDLE os_open_file(std::string_view path, DWORD access, DWORD disposition, DWORD flags,
                    SECURITY_ATTRIBUTES* security) {
    WidePath wide;
    if (!wide.assign(path))
        return INVALID_HANDLE_VALUE;
    return CreateFileW(wide.text, access, FILE_SHARE_READ, security, disposition, flags | FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

IFile* open_file_raw(std::string_view path) {
    HANDLE handle = os_open_file(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    IFile* file = WinFileRaw::wrap(handle, path, path, nullptr, nullptr);
    if (!file)
        CloseHandle(handle);
    return file;
}

kx::BufferPtr os_map_or_read(std::string_view path, bool& existed, bool map_always) {
    existed = false;
    HANDLE file = os_open_file(path, GENERIC_READ, OPEN_EXISTING, 0);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    existed = true;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart == 0) {
        CloseHandle(file);
        return kx::EmptyBuffer::instance();
    }
    auto bytes = static_cast<std::uint64_t>(size.QuadPart);
    if (!map_always && bytes < kReadWholeBelow) {
        kx::BufferPtr buffer = kx::MemBuffer::create(bytes);
        bool read = buffer && read_whole(file, buffer->data(), bytes);
        CloseHandle(file);
        return read ? buffer : nullptr;
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, size.u.HighPart, size.u.LowPart, nullptr);
    if (!mapping) {
        CloseHandle(file);
        return nullptr;
    }
    kx::BufferPtr buffer = MappedFileBuffer::create(file, mapping, bytes);
    // A view that could not be made is a failure, not an empty file.
    return buffer && buffer->data() ? buffer : nullptr;
}

kx::BufferPtr os_read_into(std::string_view path, kx::BufferPtr& buffer) {
    HANDLE file = os_open_file(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return nullptr;
    }
    auto bytes = static_cast<std::uint64_t>(size.QuadPart);
    kx::BufferPtr result = kx::MemBuffer::resize_or_create(std::move(buffer), bytes);
    bool read = result && (bytes == 0 || read_whole(file, result->data(), bytes));
    CloseHandle(file);
    // A short read would hand out a buffer with an unread tail.
    return read ? result : nullptr;
}

bool os_delete_file(std::string_view path) {
    WidePath wide;
    if (wide.assign(path) && DeleteFileW(wide.text))
        return true;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND)
        log_error("Failed to delete %.*s: %s", length_of(path), path.data(), os_error_text(error).c_str());
    return false;
}

IFileOperation* create_file_operation() {
    IFileOperation* operation = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                  reinterpret_cast<void**>(&operation));
    if (FAILED(hr)) {
        log_error("Failed to create IFileOperation: %s", os_error_text(static_cast<DWORD>(hr)).c_str());
        return nullptr;
    }
    return operation;
}

bool os_remove(std::string_view path, bool through_shell) {
    if (!through_shell)
        return os_delete_file(path);
    IFileOperation* operation = create_file_operation();
    if (!operation)
        return false;
    HRESULT hr = operation->SetOperationFlags(FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR |
                                              FOF_NOERRORUI);
    IShellItem* item = nullptr;
    WidePath wide;
    if (SUCCEEDED(hr))
        hr = wide.assign(path) ? SHCreateItemFromParsingName(wide.text, nullptr, IID_IShellItem,
                                                             reinterpret_cast<void**>(&item))
                               : HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    if (SUCCEEDED(hr))
        hr = operation->DeleteItem(item, nullptr);
    if (SUCCEEDED(hr))
        hr = operation->PerformOperations();
    if (item)
        item->Release();
    operation->Release();
    if (hr != S_OK) {
        log_error("Failed to delete %.*s: %s", length_of(path), path.data(),
                  os_error_text(static_cast<DWORD>(hr)).c_str());
        return false;
    }
    return true;
}

bool os_move(std::string_view from, std::string_view to) {
    WidePath wide_from, wide_to;
    if (wide_from.assign(from) && wide_to.assign(to) &&
        MoveFileExW(wide_from.text, wide_to.text, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    log_error("Failed to move %.*s to %.*s: %s", length_of(from), from.data(), length_of(to), to.data(),
              os_error_text(GetLastError()).c_str());
    return false;
}

std::uint32_t os_create_lock_file(const char* path, HANDLE& handle) {
    WCHAR wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, MAX_PATH))
        return 0xFFFFFFFF;
    handle = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    return GetLastError();
}

std::int32_t os_open_uri(const char* uri) {
    std::u16string wide = utf8_to_wide(uri);
    auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", wide.c_str(), nullptr, nullptr, SW_SHOW));
    return result > 32 ? 0 : static_cast<std::int32_t>(result);
}

}  // namespace kxvfs
