// kxvfs::OverlappedFile: the archive file of an archive driver, opened on first use for positional reads that may
// run on several threads at once (each read has its own record and event; events are recycled process-wide).
#pragma once

#include <cstdint>
#include <string>

#include "win32/types.h"

namespace kxvfs {

class OverlappedFile {
public:
    explicit OverlappedFile(std::string path) : path_(std::move(path)) {}
    ~OverlappedFile() { close(); }
    OverlappedFile(const OverlappedFile&) = delete;
    OverlappedFile& operator=(const OverlappedFile&) = delete;

    // True at once when open; otherwise opens for reading; logs "CreateFile(OVERLAPPED)" and returns false on
    // failure. Not concurrent with read_at.
    bool open();
    void close();
    // Bytes transferred (fewer at the end, 0 beyond it or when closed); failures log "GetOverlappedResult(%d)".
    std::uint64_t read_at(std::uint64_t offset, void* destination, std::uint64_t n);

    const std::string& path() const { return path_; }
    HANDLE handle() const { return handle_; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::string path_;
};

}  // namespace kxvfs
