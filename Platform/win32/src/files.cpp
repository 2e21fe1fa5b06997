#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "file_handles.h"
#include "file_system.h"
#include "security_descriptor.h"
#include "win32/files.h"
#include "win32/sync.h"
#include "win32/testing/files.h"
#include "write_signals.h"

namespace win32stub {
namespace {

constexpr DWORD kReadAccess = GENERIC_READ | GENERIC_ALL;
constexpr DWORD kWriteAccess = GENERIC_WRITE | GENERIC_ALL;

struct OpenEntry {
    const File* file;
    DWORD access;
    DWORD share;
    bool delete_on_close;
    std::string posix;
};

// One lock over the share table and every open or delete decision, so checks and actions do not interleave.
std::recursive_mutex table_mutex;
// Never destroyed: handles may still be closed by static destructors at process exit, as the system allows.
std::map<FileKey, std::vector<OpenEntry>>& share_table() {
    static auto* table = new std::map<FileKey, std::vector<OpenEntry>>;
    return *table;
}

std::mutex faults_mutex;
DWORD read_limit = 0xFFFFFFFF;
std::function<DWORD(const std::string&)> step_actions[4];

DWORD take_read_limit() {
    std::lock_guard lock(faults_mutex);
    return std::exchange(read_limit, 0xFFFFFFFF);
}

// What a test put before this step of a written file: 0 lets the step go on.
DWORD run_step_action(testing::FileStep step, const File& file) {
    std::function<DWORD(const std::string&)> action;
    {
        std::lock_guard lock(faults_mutex);
        action = std::exchange(step_actions[static_cast<int>(step)], nullptr);
    }
    return action ? action(file.posix()) : ERROR_SUCCESS;
}

// Paths of files this process created anew, with the identity each had then.
std::map<std::string, FileKey>& created_files() {
    static auto* files = new std::map<std::string, FileKey>;
    return *files;
}

bool conflicts(DWORD access, DWORD share, bool delete_on_close, const OpenEntry& other) {
    bool reads = access & kReadAccess, writes = access & kWriteAccess, deletes = (access & DELETE) || delete_on_close;
    bool other_reads = other.access & kReadAccess, other_writes = other.access & kWriteAccess;
    bool other_deletes = (other.access & DELETE) || other.delete_on_close;
    return (reads && !(other.share & FILE_SHARE_READ)) || (writes && !(other.share & FILE_SHARE_WRITE)) ||
           (deletes && !(other.share & FILE_SHARE_DELETE)) || (other_reads && !(share & FILE_SHARE_READ)) ||
           (other_writes && !(share & FILE_SHARE_WRITE)) || (other_deletes && !(share & FILE_SHARE_DELETE));
}

bool sharing_allows(FileKey key, DWORD access, DWORD share, bool delete_on_close) {
    auto it = share_table().find(key);
    if (it == share_table().end())
        return true;
    for (const OpenEntry& other : it->second)
        if (conflicts(access, share, delete_on_close, other))
            return false;
    return true;
}

// read()/write() until done, the end or an error (its errno, else 0); regular files transfer everything but at the
// end.
struct Transferred {
    long long done = 0;
    int error = 0;
};
template <class Op>
Transferred transfer(Op op, DWORD count) {
    Transferred result;
    while (result.done < count) {
        ssize_t n = op(result.done, count - result.done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            break;
        }
        if (n == 0)
            break;
        result.done += n;
    }
    return result;
}

File* file_from(HANDLE handle) {
    return object_from_handle<File>(handle);
}

// The descriptor's own link names the file wherever it was reached through or moved to since, but only while some
// name still leads to it: a file deleted or replaced by another keeps the last name it had (marked "(deleted)"),
// which may by then be anyone's.
bool name_of(const File& file, std::string& posix) {
    char name[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(file.fd());
    const ssize_t size = readlink(link.c_str(), name, sizeof name - 1);
    if (size <= 0)
        return fail(error_from_errno(errno, {}));
    posix.assign(name, static_cast<std::size_t>(size));
    struct stat named;
    if (lstat(posix.c_str(), &named) != 0 || key_of(named) != file.key())
        return fail(ERROR_ACCESS_DENIED);
    return true;
}

}  // namespace

File::File(int fd, const struct stat& st, DWORD access, DWORD share, DWORD flags, std::string posix)
    : fd_(fd),
      key_(key_of(st)),
      stream_(is_stream(st)),
      access_(access),
      share_(share),
      flags_(flags),
      posix_(std::move(posix)) {
    std::lock_guard lock(table_mutex);
    share_table()[key_].push_back({this, access_, share_, (flags_ & FILE_FLAG_DELETE_ON_CLOSE) != 0, posix_});
}

File::~File() {
    std::lock_guard lock(table_mutex);
    auto it = share_table().find(key_);
    if (it != share_table().end()) {
        auto& entries = it->second;
        bool remove = false;
        std::string remove_path;
        for (auto& e : entries)
            if (e.delete_on_close) {
                remove = true;
                remove_path = e.posix;
            }
        std::erase_if(entries, [this](const OpenEntry& e) { return e.file == this; });
        if (entries.empty()) {
            share_table().erase(it);
            struct stat st;
            if (remove && stat(remove_path.c_str(), &st) == 0 && key_of(st) == key_) {
                unlink(remove_path.c_str());
                forget_extra_attributes(key_);
            }
        }
    }
    if (fd_ >= 0)
        ::close(fd_);
}

BOOL File::close_handle() {
    // Only a written file has anything left to fail on.
    const DWORD fault = access_ & kWriteAccess ? run_step_action(testing::FileStep::close, *this) : ERROR_SUCCESS;
    const int result = ::close(std::exchange(fd_, -1));
    const int error = errno;
    if (fault)
        return fail(fault);
    // Linux releases the descriptor even when interrupted.
    if (result != 0 && error != EINTR)
        return fail(error_from_errno(error, {}));
    return TRUE;
}

bool File::overlapped() const {
    return flags_ & FILE_FLAG_OVERLAPPED;
}

bool delete_blocked(FileKey key) {
    std::lock_guard lock(table_mutex);
    auto it = share_table().find(key);
    if (it == share_table().end())
        return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [](const OpenEntry& e) { return !(e.share & FILE_SHARE_DELETE); });
}

bool replaced_since_created(const std::string& posix, FileKey key) {
    std::lock_guard lock(table_mutex);
    auto it = created_files().find(posix);
    return it != created_files().end() && it->second != key;
}

void forget_created(const std::string& posix) {
    std::lock_guard lock(table_mutex);
    created_files().erase(posix);
}

std::string found_path(const Resolved& path) {
    std::lock_guard lock(table_mutex);
    return created_files().contains(path.exact) ? path.exact : path.posix;
}

}  // namespace win32stub

namespace win32stub::testing {
void limit_next_read(DWORD bytes) {
    std::lock_guard lock(faults_mutex);
    read_limit = bytes;
}

void before_next(FileStep step, std::function<DWORD(const std::string& posix)> action) {
    std::lock_guard lock(faults_mutex);
    step_actions[static_cast<int>(step)] = std::move(action);
}
}  // namespace win32stub::testing

using namespace win32stub;

extern "C" HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                              HANDLE) {
    Resolved target;
    if (!resolve(path, target))
        return INVALID_HANDLE_VALUE;
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !(access & kWriteAccess))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    bool delete_on_close = flags & FILE_FLAG_DELETE_ON_CLOSE;

    std::lock_guard lock(table_mutex);
    struct stat st;
    bool existed = stat(target.posix.c_str(), &st) == 0;
    if (existed) {
        if (S_ISDIR(st.st_mode) || target.drive_root) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        if (disposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
        if (read_only(st) && ((access & kWriteAccess) || truncates || delete_on_close)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        if (!sharing_allows(key_of(st), access | (truncates ? GENERIC_WRITE : 0), share, delete_on_close)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
    } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
        SetLastError(error_from_errno(ENOENT, target.posix));
        return INVALID_HANDLE_VALUE;
    }

    int mode = (access & kReadAccess) && (access & kWriteAccess) ? O_RDWR : (access & kWriteAccess) ? O_WRONLY
                                                                                                    : O_RDONLY;
    int oflags = mode | O_CLOEXEC;
    if (!existed)
        oflags |= O_CREAT | O_EXCL;
    if (existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING))
        oflags |= O_TRUNC;
    if ((oflags & O_TRUNC) && mode == O_RDONLY)
        oflags = (oflags & ~O_RDONLY) | O_RDWR;  // truncation needs a writable descriptor
    mode_t permissions = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    bool exact = false;
    const auto* attributes = static_cast<const SECURITY_ATTRIBUTES*>(security);
    if (const auto* descriptor = attributes ? static_cast<const Descriptor*>(attributes->lpSecurityDescriptor) : nullptr;
        descriptor && descriptor->has_dacl) {
        exact = descriptor->protected_dacl;
        permissions = bits_of(descriptor->dacl.header) | (exact ? 0 : permissions);
    }
    // Opening a pipe never waits for its other end, as on Windows; reads and writes block as usual afterwards.
    int fd = open(target.posix.c_str(), oflags | O_NONBLOCK, permissions);
    if (fd < 0) {
        // A link that leads nowhere is there all the same: never created through.
        SetLastError(errno == EEXIST && disposition == CREATE_NEW ? ERROR_FILE_EXISTS
                                                                   : error_from_errno(errno, target.posix));
        return INVALID_HANDLE_VALUE;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fstat(fd, &st);
    if (!existed) {
        // The umask does not cut a protected DACL.
        if (exact && (st.st_mode & 07777) != permissions)
            fchmod(fd, permissions);
        set_extra_attributes(key_of(st), flags & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        if (disposition == CREATE_NEW)
            created_files()[target.posix] = key_of(st);
    }
    auto* file = new File(fd, st, access, share, flags, target.posix);
    bool reports_existing = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return to_handle(file);
}

extern "C" BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* read, LPOVERLAPPED overlapped) {
    File* file = file_from(handle);
    if (!file)
        return FALSE;
    if (read)
        *read = 0;
    if (!(file->access() & kReadAccess))
        return fail(ERROR_ACCESS_DENIED);
    if (file->overlapped() && !overlapped)
        return fail(ERROR_INVALID_PARAMETER);
    count = std::min(count, take_read_limit());
    auto* bytes = static_cast<char*>(buffer);
    if (overlapped) {
        off_t offset = static_cast<off_t>((static_cast<ULONGLONG>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
        struct stat st;
        fstat(file->fd(), &st);
        const bool beyond = offset >= st.st_size && count > 0;
        const Transferred read_now = beyond ? Transferred{} : transfer([&](long long at, long long n) {
            return pread(file->fd(), bytes + at, n, offset + at);
        }, count);
        const long long done = read_now.done == 0 && read_now.error ? -1 : read_now.done;
        DWORD error = beyond ? ERROR_HANDLE_EOF : done < 0 ? error_from_errno(read_now.error, {}) : ERROR_SUCCESS;
        overlapped->Internal = error;
        overlapped->InternalHigh = done < 0 ? 0 : static_cast<ULONG_PTR>(done);
        if (!file->overlapped() && done >= 0)
            lseek(file->fd(), offset + done, SEEK_SET);
        if (overlapped->hEvent)
            SetEvent(overlapped->hEvent);
        if (read)
            *read = static_cast<DWORD>(overlapped->InternalHigh);
        return error == ERROR_SUCCESS ? TRUE : fail(error);
    }
    const Transferred done =
        transfer([&](long long at, long long n) { return ::read(file->fd(), bytes + at, n); }, count);
    if (done.done == 0 && done.error)
        return fail(error_from_errno(done.error, {}));
    if (read)
        *read = static_cast<DWORD>(done.done);
    return TRUE;
}

extern "C" BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* written, LPOVERLAPPED overlapped) {
    if (KernelObject* other = object_from_handle(handle); other && !dynamic_cast<File*>(other) && !overlapped)
        return other->write(buffer, count, written);  // the standard streams
    File* file = file_from(handle);
    if (!file)
        return FALSE;
    if (written)
        *written = 0;
    if (!(file->access() & kWriteAccess))
        return fail(ERROR_ACCESS_DENIED);
    if (file->overlapped() && !overlapped)
        return fail(ERROR_INVALID_PARAMETER);
    if (DWORD fault = run_step_action(testing::FileStep::write, *file))
        return fail(fault);
    auto* bytes = static_cast<const char*>(buffer);
    Transferred done;
    {
        const WriteSignalsHeld quiet;
        if (overlapped) {
            off_t offset =
                static_cast<off_t>((static_cast<ULONGLONG>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
            done = transfer([&](long long at, long long n) { return pwrite(file->fd(), bytes + at, n, offset + at); },
                            count);
        } else {
            done = transfer([&](long long at, long long n) { return ::write(file->fd(), bytes + at, n); }, count);
        }
    }
    const bool whole = done.done == count;
    if (file->stream())
        count_stream_write(file->key(), whole);
    // A write cut short without an error of its own found no more room.
    const DWORD error = whole ? ERROR_SUCCESS : done.error ? error_from_errno(done.error, {}) : ERROR_DISK_FULL;
    // What did reach the file is reported even when the rest failed, as the system does.
    if (overlapped) {
        overlapped->Internal = error;
        overlapped->InternalHigh = static_cast<ULONG_PTR>(done.done);
        if (overlapped->hEvent)
            SetEvent(overlapped->hEvent);
    }
    if (written)
        *written = static_cast<DWORD>(done.done);
    return whole ? TRUE : fail(error);
}

extern "C" BOOL GetOverlappedResult(HANDLE handle, LPOVERLAPPED overlapped, DWORD* transferred, BOOL) {
    if (!file_from(handle))
        return FALSE;
    if (!overlapped)
        return fail(ERROR_INVALID_PARAMETER);
    if (transferred)
        *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    if (overlapped->Internal != ERROR_SUCCESS)
        return fail(static_cast<DWORD>(overlapped->Internal));
    return TRUE;
}

extern "C" BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method) {
    File* file = file_from(handle);
    if (!file)
        return FALSE;
    if (method > FILE_END)
        return fail(ERROR_INVALID_PARAMETER);
    off_t base = 0;
    if (method == FILE_CURRENT) {
        base = lseek(file->fd(), 0, SEEK_CUR);
    } else if (method == FILE_END) {
        struct stat st;
        fstat(file->fd(), &st);
        base = st.st_size;
    }
    long long target = static_cast<long long>(base) + distance.QuadPart;
    if (target < 0)
        return fail(ERROR_NEGATIVE_SEEK);
    if (lseek(file->fd(), static_cast<off_t>(target), SEEK_SET) < 0)
        return fail(error_from_errno(errno, {}));
    if (newPosition)
        newPosition->QuadPart = target;
    return TRUE;
}

extern "C" BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
    File* file = file_from(handle);
    if (!file)
        return FALSE;
    struct stat st;
    if (fstat(file->fd(), &st) != 0)
        return fail(error_from_errno(errno, {}));
    size->QuadPart = st.st_size;
    return TRUE;
}

extern "C" DWORD GetFileType(HANDLE handle) {
    File* file = file_from(handle);
    if (!file)
        return FILE_TYPE_UNKNOWN;
    struct stat st;
    if (fstat(file->fd(), &st) != 0) {
        SetLastError(error_from_errno(errno, {}));
        return FILE_TYPE_UNKNOWN;
    }
    SetLastError(ERROR_SUCCESS);
    if (S_ISREG(st.st_mode))
        return FILE_TYPE_DISK;
    if (S_ISCHR(st.st_mode))
        return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

extern "C" DWORD GetFinalPathNameByHandleW(HANDLE handle, LPWSTR buffer, DWORD length, DWORD flags) {
    File* file = file_from(handle);
    if (!file)
        return 0;
    if (flags != (FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (const DWORD fault = run_step_action(testing::FileStep::resolve, *file)) {
        SetLastError(fault);
        return 0;
    }
    std::string posix;
    if (!name_of(*file, posix))
        return 0;
    const std::u16string path = u"\\\\?\\" + drive_form(posix);
    if (path.size() >= length)
        return static_cast<DWORD>(path.size() + 1);
    std::copy(path.c_str(), path.c_str() + path.size() + 1, buffer);
    return static_cast<DWORD>(path.size());
}

extern "C" BOOL SetEndOfFile(HANDLE handle) {
    File* file = file_from(handle);
    if (!file)
        return FALSE;
    if (!(file->access() & kWriteAccess))
        return fail(ERROR_ACCESS_DENIED);
    off_t position = lseek(file->fd(), 0, SEEK_CUR);
    if (ftruncate(file->fd(), position) != 0)
        return fail(error_from_errno(errno, {}));
    return TRUE;
}

extern "C" BOOL FlushFileBuffers(HANDLE handle) {
    File* file = file_from(handle);
    if (!file)
        return FALSE;
    if (!(file->access() & kWriteAccess))
        return fail(ERROR_ACCESS_DENIED);
    const DWORD fault = run_step_action(testing::FileStep::flush, *file);
    if (fault || fsync(file->fd()) != 0)
        return fail(fault ? fault : error_from_errno(errno, {}));
    return TRUE;
}
