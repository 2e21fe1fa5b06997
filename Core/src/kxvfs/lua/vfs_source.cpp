/*
 * Feeds script chunks to the Lua layer: each named file is read whole through read_file, silently,
 * and its buffer is handed to the parser in one piece.
 */
#include "kxvfs/lua/vfs_source.h"

#include "kxvfs/vfs.h"

namespace kxvfs {

std::unique_ptr<kx::ILuaReader> LuaSource::open(const char* name) {
    kx::BufferPtr buffer = read_file(name, true);
    if (!buffer)
        return nullptr;
    return std::make_unique<LuaBufferReader>(std::move(buffer));
}

LuaSource& LuaSource::instance() {
    static LuaSource source;
    return source;
}

// The first call returns the whole buffer; every later call returns null, which ends the chunk for
// the reader's caller.
const char* LuaBufferReader::read(lua_State*, size_t* size) {
    if (done_ || !buffer_)
        return nullptr;
    done_ = true;
    *size = static_cast<size_t>(buffer_->size());
    return reinterpret_cast<const char*>(buffer_->data());
}

}  // namespace kxvfs
