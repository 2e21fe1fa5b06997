// MD5 digests (RFC 1321) of bytes and of files as the file layer delivers them. Reentrant.
#pragma once

#include <cstdint>

namespace kx {
class Reader;
}

struct md5_context {
    std::uint32_t state[4];
    std::uint32_t count[2];  // bits taken, low word first
    std::uint8_t buffer[64];
};

void md5_init(md5_context* context);
void md5_update(md5_context* context, const void* data, std::uint64_t size);
// Pads, writes the 16-byte digest and zeroes the context.
void md5_final(std::uint8_t digest[16], md5_context* context);
void md5_transform(std::uint32_t state[4], const std::uint32_t block[16]);

// Digest of everything the reader still gives, read in 4096-byte pieces up to the first short piece.
void md5_reader(kx::Reader* reader, std::uint8_t digest[16]);
