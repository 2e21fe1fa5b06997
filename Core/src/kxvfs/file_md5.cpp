#include "kxvfs/file_md5.h"

#include "kxvfs/md5.h"
#include "kxvfs/vfs.h"

int VFS_file_md5(const char* path, std::uint8_t digest[16]) {
    kxvfs::ReaderPtr reader = kxvfs::open_reader(path, false);
    if (!reader)
        return 0;
    md5_reader(reader.get(), digest);
    return 1;
}
