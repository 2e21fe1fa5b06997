#include "kxvfs/vfs.h"

#include "kxvfs/Drivers/DataProviders/win_file_raw.h"
#include "kxvfs/log.h"
#include "kxvfs/manager.h"
#include "kxvfs/mem_reader.h"
#include "kxvfs/os_files.h"

namespace kxvfs {

namespace {

constexpr std::uint64_t kMemReaderLimit = 0x100000;

int length_of(std::string_view text) {
    return static_cast<int>(text.size());
}

}  // namespace

IFile* open_real_file(std::string_view path, OpenMode mode, bool silent) {
    IFile* file = nullptr;
    if (!is_vfs_path(path)) {
        switch (mode) {
        case RO:
            file = WinFileRaw::create_ro(path, silent);
            break;
        case REWRITE:
            file = WinFileRaw::create_rewrite(path);
            break;
        case APPEND:
            file = WinFileRaw::create_append(path);
            break;
        }
    }
    if (!file && !silent)
        log_error("Can't open file '%.*s' from real path fs.", length_of(path), path.data());
    return file;
}

bool write_file(std::string_view path, const void* data, std::uint64_t size, bool silent) {
    if (is_vfs_path(path))
        return false;
    IFile* file = open_real_file(path, REWRITE, silent);
    if (!file)
        return false;
    std::uint64_t written = file->write(data, size);
    file->release();
    return written == size;
}

kx::BufferPtr read_file(std::string_view path, bool silent) {
    if (is_vfs_path(path))
        return get_vfs()->read_file(path, silent);
    return read_real_file(path, silent);
}

kx::BufferPtr read_real_file(std::string_view path, bool silent) {
    bool existed = false;
    kx::BufferPtr buffer = os_map_or_read(path, existed, false);
    if (!buffer && !silent)
        log_error("Can't open file '%.*s' from fs", length_of(path), path.data());
    return buffer;
}

kx::BufferPtr read_real_file_into(std::string_view path, kx::BufferPtr hint, bool silent) {
    kx::BufferPtr result = os_read_into(path, hint);
    hint = nullptr;
    if (!result && !silent)
        log_error("Can't open file '%.*s' from real path fs.", length_of(path), path.data());
    return result;
}

ReaderPtr open_reader(std::string_view path, bool silent) {
    return get_vfs()->open_reader(path, silent);
}

IFile* open_file(std::string_view path, OpenMode mode, bool silent) {
    IFile* file = open_real_file(path, mode, silent);
    if (!file || mode != RO || file->size() >= kMemReaderLimit)
        return file;
    kx::BufferPtr content = file->read_all();
    IFile* reader = content ? new MemReader(std::move(content), file->name()) : nullptr;
    file->release();
    return reader;
}

}  // namespace kxvfs
