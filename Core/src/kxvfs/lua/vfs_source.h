// The default chunk source: scripts read whole through the file layer (real paths, and VFS paths where something
// is mounted). It has no state, so one instance serves every state on any thread.
#pragma once

#include <memory>

#include "kx/buffer.h"
#include "kxvfs/lua/chunk_source.h"

namespace kxvfs {

class LuaSource : public kx::ILuaSourceImpl {
public:
    // Null when the file cannot be read; failures are not logged (a missing script is the caller's to report).
    std::unique_ptr<kx::ILuaReader> open(const char* name) override;
    static LuaSource& instance();
};

// Hands one whole buffer to the parser in a single piece, without copying it; holds a reference to the buffer.
class LuaBufferReader : public kx::ILuaReader {
public:
    explicit LuaBufferReader(kx::BufferPtr buffer) : buffer_(std::move(buffer)) {}
    const char* read(lua_State* L, size_t* size) override;
    bool failed() override { return !buffer_; }

private:
    kx::BufferPtr buffer_;
    bool done_ = false;
};

}  // namespace kxvfs
