#include "kxvfs/file_md5.h"

#include "kxvfs/log.h"
#include "kxvfs/md5.h"
#include "kxvfs/read_error.h"
#include "kxvfs/vfs.h"

int VFS_file_md5(const char* path, std::uint8_t digest[16]) {
    kxvfs::ReaderPtr reader = kxvfs::open_reader(path, false);
    if (!reader)
        return 0;
    try {
        md5_reader(reader.get(), digest);
    } catch (const kx::ReadError& error) {
        // Archive members are decompressed while they are read; a damaged one fails here.
        kxvfs::log_error("Can't read %s: %s.", path, error.what());
        return 0;
    }
    return 1;
}
