// Saving and loading: an object writes its data as nested chunks (an id and a length before the bytes) into an
// ISave and reads them back from an ILoad. Both work over memory; hoststub::save_object/load_object
// (host/object_io.h) frame whole object graphs with them.
// The stand-in's chunk header is a 2-byte id and a 4-byte payload length, little-endian. ILoad never reads past
// its data: a header or payload that does not fit in the enclosing chunk, a read beyond the open chunk and a
// string of odd byte length give IO_ERROR. Host user-interface thread only.
#pragma once

#include <deque>
#include <vector>

#include "host/types.h"

using USHORT = WORD;

enum IOResult { IO_OK = 0, IO_ERROR = 1, IO_END = 2 };

class HOSTSTUB_API ISave {
public:
    void BeginChunk(USHORT id);
    // IO_ERROR without an open chunk.
    IOResult EndChunk();
    IOResult Write(const void* buf, ULONG nbytes, ULONG* nwritten);
    // The text's UTF-16 units and a terminating 0 unit.
    IOResult WriteWString(const MCHAR* text);

    // The bytes written; whole once every chunk has ended.
    const std::vector<BYTE>& bytes() const { return bytes_; }
    int OpenChunks() const { return int(open_.size()); }

private:
    std::vector<BYTE> bytes_;
    std::vector<std::size_t> open_;  // header offsets of the open chunks
};

class HOSTSTUB_API ILoad {
public:
    // Reads `size` bytes at `data`, which must outlive the loader.
    ILoad(const BYTE* data, std::size_t size);
    explicit ILoad(const std::vector<BYTE>& data) : ILoad(data.data(), data.size()) {}
    explicit ILoad(std::vector<BYTE>&&) = delete;

    // Enters the next chunk of the current level: IO_END when the level holds no more, IO_ERROR for a damaged
    // header (the level then stays at its end).
    IOResult OpenChunk();
    // The id of the innermost open chunk; 0 when none is open.
    USHORT CurChunkID() const;
    // Leaves the innermost chunk, skipping what was not read; IO_ERROR when none is open.
    IOResult CloseChunk();
    // Reads `nbytes` of the open chunk (or of the top level); IO_ERROR, reading nothing, when fewer remain.
    IOResult Read(void* buf, ULONG nbytes, ULONG* nread);
    // The rest of the open chunk as text (a terminating 0 unit is dropped); the buffer lives as long as the
    // loader. IO_ERROR for an odd byte count.
    IOResult ReadWStringChunk(MCHAR** buf);

    // The stand-in's own: where the unread bytes of the open chunk (or top level) lie, and how many there are.
    const BYTE* Rest(std::size_t* size) const;

private:
    struct Level {
        std::size_t pos;
        std::size_t end;
        USHORT id;
    };
    const BYTE* data_;
    std::vector<Level> levels_;
    std::deque<MSTR> strings_;
};
