/*
 * Reads typed values from the application data that one owner and superclass pair keeps on a host
 * object. Each reader first gets the chunk through read, then checks its length and data before
 * decoding.
 */
#include "custom_property.h"

#include <cstring>

namespace ma {

AppDataChunk* CustomProperty::read(DWORD sub) const {
    // Without an object there is no chunk, and the readers turn that null into an empty optional.
    return object_ ? object_->GetAppDataChunk(owner_, superClass_, sub) : nullptr;
}

std::optional<std::int32_t> CustomProperty::read_int32(DWORD sub) const {
    const AppDataChunk* chunk = read(sub);
    if (!chunk || chunk->length != 4 || !chunk->data)
        return std::nullopt;
    const auto* b = static_cast<const unsigned char*>(chunk->data);
    // Builds the value from unsigned bytes, least significant byte first, so the bytes 01 00 00 80
    // give INT32_MIN.
    return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                        std::uint32_t(b[3]) << 24);
}

std::optional<std::string> CustomProperty::read_text(DWORD sub) const {
    const AppDataChunk* chunk = read(sub);
    if (!chunk)
        return std::nullopt;
    // A chunk that exists but is empty gives an empty string, which is different from no value.
    if (!chunk->data || chunk->length == 0)
        return std::string();
    // The writer is not ours: a missing terminator must not send the read past the chunk.
    const char* text = static_cast<const char*>(chunk->data);
    const void* nul = std::memchr(text, 0, chunk->length);
    return std::string(text, nul ? static_cast<const char*>(nul) : text + chunk->length);
}

}  // namespace ma
