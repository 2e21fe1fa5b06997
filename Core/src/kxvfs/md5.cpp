#include "kxvfs/md5.h"

#include <algorithm>
#include <cstring>

#include "kxvfs/reader.h"

namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

std::uint32_t rotate_left(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

void transform_bytes(std::uint32_t state[4], const std::uint8_t bytes[64]) {
    std::uint32_t block[16];
    for (int i = 0; i < 16; ++i)
        block[i] = static_cast<std::uint32_t>(bytes[4 * i]) | (static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8) |
                   (static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16) |
                   (static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24);
    md5_transform(state, block);
}

}  // namespace

void md5_transform(std::uint32_t state[4], const std::uint32_t block[16]) {
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        int round = i / 16;
        std::uint32_t f;
        int g;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        std::uint32_t next = b + rotate_left(a + f + kSine[i] + block[g], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void md5_init(md5_context* context) {
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    context->count[0] = context->count[1] = 0;
}

void md5_update(md5_context* context, const void* data, std::uint64_t size) {
    auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t pending = (context->count[0] >> 3) & 63;
    std::uint64_t bits = ((static_cast<std::uint64_t>(context->count[1]) << 32) | context->count[0]) + (size << 3);
    context->count[0] = static_cast<std::uint32_t>(bits);
    context->count[1] = static_cast<std::uint32_t>(bits >> 32);
    while (size > 0) {
        std::uint64_t take = std::min<std::uint64_t>(64 - pending, size);
        std::memcpy(context->buffer + pending, bytes, take);
        pending += static_cast<std::uint32_t>(take);
        bytes += take;
        size -= take;
        if (pending == 64) {
            transform_bytes(context->state, context->buffer);
            pending = 0;
        }
    }
}

void md5_final(std::uint8_t digest[16], md5_context* context) {
    std::uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<std::uint8_t>(context->count[0] >> (8 * i));
        length[4 + i] = static_cast<std::uint8_t>(context->count[1] >> (8 * i));
    }
    std::uint32_t pending = (context->count[0] >> 3) & 63;
    static const std::uint8_t padding[64] = {0x80};
    md5_update(context, padding, pending < 56 ? 56 - pending : 120 - pending);
    md5_update(context, length, 8);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<std::uint8_t>(context->state[i] >> (8 * k));
    std::memset(context, 0, sizeof *context);
}

void md5_reader(kx::Reader* reader, std::uint8_t digest[16]) {
    md5_context context;
    md5_init(&context);
    std::uint8_t piece[4096];
    for (;;) {
        std::uint64_t got = reader->read(piece, sizeof piece);
        if (got)
            md5_update(&context, piece, got);
        if (got < sizeof piece)
            break;
    }
    md5_final(digest, &context);
}
