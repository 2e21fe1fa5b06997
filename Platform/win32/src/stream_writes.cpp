#include "win32/stream_writes.h"

#include <map>
#include <mutex>

#include "file_system.h"

namespace win32stub {
namespace {

std::mutex counts_mutex;
// Never destroyed: writes may still come from static destructors at process exit.
std::map<FileKey, StreamWrites>& counts() {
    static auto* table = new std::map<FileKey, StreamWrites>;
    return *table;
}

}  // namespace

bool is_stream(const struct stat& st) {
    return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

void count_stream_write(FileKey key, bool whole) {
    std::lock_guard lock(counts_mutex);
    StreamWrites& writes = counts()[key];
    writes.stream = true;
    ++(whole ? writes.whole : writes.failed);
}

StreamWrites stream_writes(LPCWSTR path) {
    Resolved target;
    struct stat st;
    if (!resolve(path, target) || stat(target.posix.c_str(), &st) != 0 || !is_stream(st))
        return {};
    std::lock_guard lock(counts_mutex);
    auto it = counts().find(key_of(st));
    return it == counts().end() ? StreamWrites{true, 0, 0} : it->second;
}

}  // namespace win32stub
