/*
 * Implements a pooled Win32 file object and its error logging. Every create function shares one
 * open helper. It opens the path through os_open_file and, on an invalid handle, logs and returns
 * null; otherwise it wraps the handle in an object built in a pool slot, closing the handle itself
 * when no slot is free. Deleting the object runs the destructor, which closes the handle and
 * lowers the optional open count, and then the class's operator delete returns the memory to the
 * pool. Failing operations log through log_failure, which reads the last error first.
 */
#include "kxvfs/Drivers/DataProviders/win_file_raw.h"

#include <cstdarg>
#include <new>
#include <utility>

#include "kx/format.h"
#include "kx/object_pool.h"
#include "kxvfs/file_meta.h"
#include "kxvfs/log.h"
#include "kxvfs/os_files.h"
#include "win32/files.h"
#include "win32/format_message.h"
#include "win32/sync.h"

namespace kxvfs {

namespace {

// The action text and the system's text of the error that was current when logging began.
void log_failure(const char* prefix_format, std::string_view name, const char* format, va_list arguments) {
    // Captured before any other call, so the logged text belongs to the failure being reported.
    DWORD code = GetLastError();
    char action[1024];
    kx_vsnprintf(action, sizeof action, format, arguments);
    char system_text[1024];
    // When the system has no text for the code, the fixed text "Unknown error" is logged instead.
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 1033, system_text,
                        sizeof system_text, nullptr))
        kx_snprintf(system_text, sizeof system_text, "%s", "Unknown error");
    // prefix_format is only tested for null: a non-null value means name came from a C string and
    // is printed with %s; otherwise the view's length bounds the output, since a string_view need
    // not be terminated.
    if (prefix_format)
        log_error("[%s] %s: %s", name.data(), action, system_text);
    else
        log_error("[%.*s] %s: %s", static_cast<int>(name.size()), name.data(), action, system_text);
}

// file_path becomes the object's path: read-only and driver opens pass one, the write opens pass
// an empty view. security reaches os_open_file and is set only by create_new.
WinFileRaw* open(std::string_view path, DWORD access, DWORD disposition, DWORD flags, const char* action,
                 bool silent, std::string_view file_path, const FileMeta* meta,
                 std::atomic<std::uint64_t>* open_count, SECURITY_ATTRIBUTES* security = nullptr) {
    HANDLE handle = os_open_file(path, access, disposition, flags, security);
    if (handle == INVALID_HANDLE_VALUE) {
        if (!silent)
            WinFileRaw::log_error(path, "%s", action);
        return nullptr;
    }
    WinFileRaw* file = WinFileRaw::wrap(handle, path, file_path, meta, open_count);
    // wrap returns null only when the pool gives no slot; the handle is still open then and is
    // closed here so it is not lost.
    if (!file)
        CloseHandle(handle);
    return file;
}

}  // namespace

kx::ObjectPool& WinFileRaw::pool() noexcept {
    // One pool of WinFileRaw-sized slots, created on first use and shared by every object.
    static kx::ObjectPool instance("kxvfs\\Drivers\\DataProviders\\WinFileRaw", sizeof(WinFileRaw), 64);
    return instance;
}

WinFileRaw::WinFileRaw(HANDLE handle, std::string_view name, std::string_view path, const FileMeta* meta,
                       std::atomic<std::uint64_t>* open_count)
    : handle_(handle), open_count_(open_count), name_(name), path_(path), meta_(meta) {
    // The count rises for each constructed object and falls in the destructor, so it tracks live
    // objects, including ones whose handle close() has already released.
    if (open_count_)
        open_count_->fetch_add(1);
}

WinFileRaw::~WinFileRaw() {
    // After close() handle_ is invalid, so the handle is never closed twice.
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (open_count_)
        open_count_->fetch_sub(1);
}

void WinFileRaw::operator delete(void* object) noexcept {
    // Only memory goes back here; the destructor has already run when delete calls this.
    pool().release(object);
}

WinFileRaw* WinFileRaw::wrap(HANDLE handle, std::string_view name, std::string_view path, const FileMeta* meta,
                             std::atomic<std::uint64_t>* open_count) {
    void* slot = pool().acquire();
    if (!slot)
        return nullptr;
    return new (slot) WinFileRaw(handle, name, path, meta, open_count);
}

WinFileRaw* WinFileRaw::create_ro(std::string_view path, bool silent) {
    return open(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, "CreateFile(RO)", silent, path, nullptr,
                nullptr);
}

WinFileRaw* WinFileRaw::create_rewrite(std::string_view path) {
    WinFileRaw* file = open(path, GENERIC_WRITE, CREATE_ALWAYS, 0, "CreateFile(REWRITE)", false, {}, nullptr, nullptr);
    // Truncation runs only on disk files; a failure is logged but the file is still returned.
    if (file && GetFileType(file->handle_) == FILE_TYPE_DISK && !SetEndOfFile(file->handle_))
        log_error(file->name_, "SetEndOfFile()");
    return file;
}

WinFileRaw* WinFileRaw::create_new(std::string_view path, bool silent, SECURITY_ATTRIBUTES* security) {
    return open(path, GENERIC_WRITE, CREATE_NEW, 0, "CreateFile(NEW)", silent, {}, nullptr, nullptr, security);
}

WinFileRaw* WinFileRaw::create_append(std::string_view path) {
    WinFileRaw* file = open(path, GENERIC_WRITE, OPEN_ALWAYS, 0, "CreateFile(APPEND)", false, {}, nullptr, nullptr);
    LARGE_INTEGER zero{};
    // Moves to the end so writes append; a failure is logged and the file is still returned at the
    // start.
    if (file && !SetFilePointerEx(file->handle_, zero, nullptr, FILE_END))
        log_error(file->name_, "SetFilePointerEx(END)");
    return file;
}

WinFileRaw* WinFileRaw::create_for_driver(std::string_view real_path, std::string_view source, const FileMeta* meta,
                                          std::atomic<std::uint64_t>* open_count) {
    return open(real_path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, "CreateFile(RO)", false, source,
                meta, open_count);
}

void WinFileRaw::log_error(std::string_view name, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    log_failure(nullptr, name, format, arguments);
    va_end(arguments);
}

void log_win32_error(const char* name, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The non-null "%s" selects log_failure's C-string branch; a null name prints as empty.
    log_failure("%s", name ? name : "", format, arguments);
    va_end(arguments);
}

std::uint64_t WinFileRaw::read(void* destination, std::uint64_t n) {
    DWORD done = 0;
    // Returns the bytes actually read, which may be fewer than n; a failure is logged and still
    // returns done.
    if (!ReadFile(handle_, destination, static_cast<DWORD>(n), &done, nullptr))
        log_error(name_, "ReadFile(%d)", static_cast<int>(n));
    return done;
}

std::uint64_t WinFileRaw::write(const void* source, std::uint64_t n) {
    DWORD done = 0;
    if (!WriteFile(handle_, source, static_cast<DWORD>(n), &done, nullptr))
        log_error(name_, "WriteFile(%d)", static_cast<int>(n));
    return done;
}

bool WinFileRaw::flush() {
    if (FlushFileBuffers(handle_))
        return true;
    log_error(name_, "FlushFileBuffers()");
    return false;
}

bool WinFileRaw::close() {
    // handle_ is invalidated before the result is checked, so even a failed close is not repeated
    // by the destructor.
    if (CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)))
        return true;
    log_error(name_, "CloseHandle()");
    return false;
}

std::uint64_t WinFileRaw::tell() {
    LARGE_INTEGER zero{}, position{};
    // A zero move from the current position reports the position without changing it; on failure 0
    // is returned, the same as the start of the file.
    if (!SetFilePointerEx(handle_, zero, &position, FILE_CURRENT)) {
        log_error(name_, "SetFilePointerEx(+0)");
        return 0;
    }
    return static_cast<std::uint64_t>(position.QuadPart);
}

bool WinFileRaw::seek(std::uint64_t position) {
    LARGE_INTEGER target;
    target.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(handle_, target, nullptr, FILE_BEGIN)) {
        log_error(name_, "SetFilePointerEx(%lld)", static_cast<long long>(position));
        return false;
    }
    return true;
}

bool WinFileRaw::skip(std::uint64_t n) {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(n);
    // Moves relative to the current position, unlike seek, which counts from the start.
    if (!SetFilePointerEx(handle_, distance, nullptr, FILE_CURRENT)) {
        log_error(name_, "SetFilePointerEx(%lld)", static_cast<long long>(n));
        return false;
    }
    return true;
}

std::uint64_t WinFileRaw::size() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) {
        log_error(name_, "GetFileSizeEx()");
        return 0;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

kx::BufferPtr WinFileRaw::read_all() {
    // The current position is saved, the whole file read from offset 0, and the position restored:
    // a 100-byte file at position 40 is read in full and left at 40.
    std::uint64_t total = size();
    kx::BufferPtr buffer = kx::SharedBuffer::create(total);
    if (!buffer)
        return nullptr;
    std::uint64_t position = tell();
    seek(0);
    std::uint64_t got = read(buffer->data(), total);
    seek(position);
    // A short read would hand out bytes that were never read.
    return got == total ? buffer : nullptr;
}

void WinFileRaw::release() {
    // Runs the destructor, which closes the handle and lowers the open count, then returns the
    // slot to the pool; the object must not be used afterwards.
    delete this;
}

bool WinFileRaw::find_string_meta(const char* key, const char** out) {
    // Metadata is only set through create_for_driver or wrap; the other create functions leave
    // meta_ null.
    return kxvfs::find_string_meta(meta_, key, out);
}

bool WinFileRaw::find_float_meta(const char* key, double* out) {
    return kxvfs::find_float_meta(meta_, key, out);
}

bool WinFileRaw::find_int_meta(const char* key, std::int64_t* out) {
    return kxvfs::find_int_meta(meta_, key, out);
}

}  // namespace kxvfs
