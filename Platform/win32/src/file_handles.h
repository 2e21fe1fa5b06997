// An open file: the POSIX descriptor, its access, share mode, identity and kind, registered in the share table.
#pragma once

#include <string>

#include "file_system.h"
#include "kernel_object.h"

namespace win32stub {

class File final : public KernelObject {
public:
    // `st` is what the descriptor is open on.
    File(int fd, const struct stat& st, DWORD access, DWORD share, DWORD flags, std::string posix);
    ~File() override;
    // Closes the descriptor now and tells whether the system reported an error there.
    BOOL close_handle() override;

    int fd() const { return fd_; }
    FileKey key() const { return key_; }
    bool stream() const { return stream_; }
    DWORD access() const { return access_; }
    const std::string& posix() const { return posix_; }
    bool overlapped() const;

private:
    int fd_;
    FileKey key_;
    bool stream_;
    DWORD access_;
    DWORD share_;
    DWORD flags_;
    std::string posix_;
};

}  // namespace win32stub
