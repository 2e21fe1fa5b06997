#include "kxvfs/overlapped_file.h"

#include <boost/lockfree/stack.hpp>

#include "kxvfs/Drivers/DataProviders/win_file_raw.h"
#include "win32/files.h"
#include "win32/sync.h"
#include "win32/text.h"

namespace kxvfs {

namespace {

// Reused events of finished reads; closed only at process exit.
struct EventCache {
    boost::lockfree::stack<HANDLE> events{32};
    ~EventCache() {
        events.consume_all([](HANDLE event) { CloseHandle(event); });
    }
};

boost::lockfree::stack<HANDLE>& event_cache() {
    static EventCache cache;
    return cache.events;
}

}  // namespace

bool OverlappedFile::open() {
    if (handle_ != INVALID_HANDLE_VALUE)
        return true;
    WCHAR wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_UTF8, 0, path_.c_str(), -1, wide, MAX_PATH))
        SetLastError(ERROR_FILENAME_EXCED_RANGE);  // refused, never cut
    else
        handle_ = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | FILE_FLAG_RANDOM_ACCESS | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        log_win32_error(path_.c_str(), "CreateFile(OVERLAPPED)");
        return false;
    }
    return true;
}

void OverlappedFile::close() {
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

std::uint64_t OverlappedFile::read_at(std::uint64_t offset, void* destination, std::uint64_t n) {
    if (handle_ == INVALID_HANDLE_VALUE)
        return 0;
    OVERLAPPED record{};
    record.Offset = static_cast<DWORD>(offset);
    record.OffsetHigh = static_cast<DWORD>(offset >> 32);
    HANDLE event = nullptr;
    if (!event_cache().pop(event)) {
        event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!event) {
            log_win32_error(path_.c_str(), "CreateEvent");
            return 0;
        }
    }
    record.hEvent = event;
    ReadFile(handle_, destination, static_cast<DWORD>(n), nullptr, &record);
    DWORD transferred = 0;
    BOOL done = GetOverlappedResult(handle_, &record, &transferred, TRUE);
    DWORD error = GetLastError();
    ResetEvent(event);
    event_cache().push(event);
    if (!done) {
        SetLastError(error);
        log_win32_error(path_.c_str(), "GetOverlappedResult(%d)", static_cast<int>(n));
    }
    return transferred;
}

}  // namespace kxvfs
