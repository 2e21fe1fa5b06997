// kxvfs::WinFileRaw: an IFile over a Win32 file handle. Objects come from a pool; release() closes the handle and
// recycles the object. Failures of its operations are logged as "[name] action: system text". One thread at a time;
// the driver's open count is changed atomically.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "kxvfs/file.h"
#include "win32/types.h"

struct SECURITY_ATTRIBUTES;

namespace kx {
class ObjectPool;
}

namespace kxvfs {

class FileMeta;

class WinFileRaw final : public IFile {
public:
    // Existing file, read access, sequential. Null on failure; logs "CreateFile(RO)" unless silent.
    static WinFileRaw* create_ro(std::string_view path, bool silent);
    // Created or truncated to 0 bytes (a device or pipe is written as it is). Null on failure with
    // "CreateFile(REWRITE)".
    static WinFileRaw* create_rewrite(std::string_view path);
    // Created only where nothing is, not even a link (CREATE_NEW), with `security` (null: the folder's default).
    // Null on failure with "CreateFile(NEW)" unless silent.
    static WinFileRaw* create_new(std::string_view path, bool silent, SECURITY_ATTRIBUTES* security);
    // Created or opened, positioned at its end. Null on failure with "CreateFile(APPEND)".
    static WinFileRaw* create_append(std::string_view path);
    // A driver's file: named by its real path, `source` as path, with metadata and the driver's open count.
    static WinFileRaw* create_for_driver(std::string_view real_path, std::string_view source, const FileMeta* meta,
                                         std::atomic<std::uint64_t>* open_count);
    // Takes over an open handle; null only when the pool cannot grow (the handle is then left to the caller).
    static WinFileRaw* wrap(HANDLE handle, std::string_view name, std::string_view path, const FileMeta* meta,
                            std::atomic<std::uint64_t>* open_count);

    // Logs "[%.*s] %s: %s": the file name, the formatted action and the text of GetLastError().
    static void log_error(std::string_view name, const char* format, ...) __attribute__((format(printf, 2, 3)));

    const char* name() override { return name_.c_str(); }
    const char* path() override { return path_.c_str(); }
    std::uint64_t read(void* destination, std::uint64_t n) override;
    std::uint64_t write(const void* source, std::uint64_t n) override;
    std::uint64_t tell() override;
    bool seek(std::uint64_t position) override;
    std::uint64_t size() override;
    kx::BufferPtr read_all() override;
    void release() override;
    bool find_string_meta(const char* key, const char** out) override;
    bool find_float_meta(const char* key, double* out) override;
    bool find_int_meta(const char* key, std::int64_t* out) override;
    bool skip(std::uint64_t n) override;

    // Both log their failure. After close() only release() may follow.
    bool flush();
    bool close();

    HANDLE handle() const { return handle_; }
    ~WinFileRaw() override;
    static void operator delete(void* object) noexcept;
    static kx::ObjectPool& pool() noexcept;

private:
    WinFileRaw(HANDLE handle, std::string_view name, std::string_view path, const FileMeta* meta,
               std::atomic<std::uint64_t>* open_count);

    HANDLE handle_;
    std::atomic<std::uint64_t>* open_count_;
    std::string name_;
    std::string path_;
    const FileMeta* meta_;
};

// Logs "[%s] %s: %s" like WinFileRaw::log_error, for a name given as a C string.
void log_win32_error(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace kxvfs
