#include "host/save_load.h"

#include <cstring>

namespace {

constexpr std::size_t headerSize = 6;

void put(std::vector<BYTE>& out, std::size_t at, const void* what, std::size_t size) {
    std::memcpy(out.data() + at, what, size);
}

}  // namespace

void ISave::BeginChunk(USHORT id) {
    open_.push_back(bytes_.size());
    bytes_.resize(bytes_.size() + headerSize);
    put(bytes_, open_.back(), &id, 2);
}

IOResult ISave::EndChunk() {
    if (open_.empty())
        return IO_ERROR;
    const std::size_t at = open_.back();
    open_.pop_back();
    const std::uint32_t length = std::uint32_t(bytes_.size() - at - headerSize);
    put(bytes_, at + 2, &length, 4);
    return IO_OK;
}

IOResult ISave::Write(const void* buf, ULONG nbytes, ULONG* nwritten) {
    if (nbytes && !buf)
        return IO_ERROR;
    const auto* p = static_cast<const BYTE*>(buf);
    bytes_.insert(bytes_.end(), p, p + nbytes);
    if (nwritten)
        *nwritten = nbytes;
    return IO_OK;
}

IOResult ISave::WriteWString(const MCHAR* text) {
    const MSTR s = text ? text : u"";
    ULONG written = 0;
    return Write(s.c_str(), ULONG((s.size() + 1) * sizeof(MCHAR)), &written);
}

ILoad::ILoad(const BYTE* data, std::size_t size) : data_(data) { levels_.push_back({0, size, 0}); }

IOResult ILoad::OpenChunk() {
    Level& level = levels_.back();
    if (level.pos == level.end)
        return IO_END;
    if (level.end - level.pos < headerSize) {
        level.pos = level.end;
        return IO_ERROR;
    }
    USHORT id;
    std::uint32_t length;
    std::memcpy(&id, data_ + level.pos, 2);
    std::memcpy(&length, data_ + level.pos + 2, 4);
    const std::size_t start = level.pos + headerSize;
    if (length > level.end - start) {
        level.pos = level.end;
        return IO_ERROR;
    }
    level.pos = start + length;
    levels_.push_back({start, start + length, id});
    return IO_OK;
}

USHORT ILoad::CurChunkID() const { return levels_.back().id; }

IOResult ILoad::CloseChunk() {
    if (levels_.size() < 2)
        return IO_ERROR;
    levels_.pop_back();
    return IO_OK;
}

IOResult ILoad::Read(void* buf, ULONG nbytes, ULONG* nread) {
    Level& level = levels_.back();
    if (nread)
        *nread = 0;
    if (nbytes > level.end - level.pos || (nbytes && !buf))
        return IO_ERROR;
    if (nbytes)
        std::memcpy(buf, data_ + level.pos, nbytes);
    level.pos += nbytes;
    if (nread)
        *nread = nbytes;
    return IO_OK;
}

IOResult ILoad::ReadWStringChunk(MCHAR** buf) {
    Level& level = levels_.back();
    const std::size_t size = level.end - level.pos;
    if (size % sizeof(MCHAR))
        return IO_ERROR;
    MSTR text(size / sizeof(MCHAR), u'\0');
    if (size)
        std::memcpy(text.data(), data_ + level.pos, size);
    level.pos = level.end;
    if (const auto nul = text.find(u'\0'); nul != MSTR::npos)
        text.resize(nul);
    strings_.push_back(std::move(text));
    if (buf)
        *buf = strings_.back().data();
    return IO_OK;
}

const BYTE* ILoad::Rest(std::size_t* size) const {
    const Level& level = levels_.back();
    *size = level.end - level.pos;
    return data_ + level.pos;
}
