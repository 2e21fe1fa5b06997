#include "indices.h"

#include <algorithm>

#include "binary_io.h"
#include "kx/exception.h"

namespace model {

namespace {

enum WidthCode : std::uint8_t { Width8 = 0, Width16 = 1, Width32 = 2 };

constexpr std::size_t kBlock = 4096;

// The narrowest width that holds every index. The bits of all indices together tell it; the scan stops at
// the first block that needs 32 bits.
WidthCode widthOf(const kx::vector<std::uint32_t>& indices) {
    const std::uint32_t* source = indices.data();
    std::uint32_t bits = 0;
    for (std::size_t first = 0; first < indices.size() && bits <= 0xFFFF; first += kBlock) {
        const std::size_t end = std::min(indices.size(), first + kBlock);
        for (std::size_t i = first; i < end; ++i)
            bits |= source[i];
    }
    return bits <= 0xFF ? Width8 : bits <= 0xFFFF ? Width16 : Width32;
}

// Little-endian narrow indices, a block per stream write: one write per index costs a call (and in the
// model file's stream an insertion) each.
template <class Narrow>
void writeNarrow(io::IBinaryFileW& out, const kx::vector<std::uint32_t>& indices) {
    std::uint8_t block[kBlock * sizeof(Narrow)];
    const std::uint32_t* source = indices.data();
    for (std::size_t first = 0; first < indices.size(); first += kBlock) {
        const std::size_t n = std::min(kBlock, indices.size() - first);
        std::uint8_t* to = block;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t index = source[first + i];
            for (std::size_t byte = 0; byte < sizeof(Narrow); ++byte)
                *to++ = static_cast<std::uint8_t>(index >> (8 * byte));
        }
        out.write(block, n * sizeof(Narrow));
    }
}

}  // namespace

void Indices::write(io::IBinaryFileW& out) const {
    // No time goes into the record for a stream that keeps nothing.
    if (!out.isOpen())
        return;
    const WidthCode code = widthOf(indices);
    io::writeUInt8(out, code);
    io::writeUInt32(out, static_cast<std::uint32_t>(indices.size()));
    io::writeUInt32(out, kind);
    switch (code) {
    case Width8:
        writeNarrow<std::uint8_t>(out, indices);
        break;
    case Width16:
        writeNarrow<std::uint16_t>(out, indices);
        break;
    default:
        out.write(indices.data(), indices.size() * sizeof(std::uint32_t));
        break;
    }
}

void Indices::read(io::IBinaryFileR& in) {
    const std::uint8_t code = io::readUInt8(in);
    const std::uint32_t count = io::readUInt32(in);
    kind = io::readUInt32(in);
    indices.resize(count);
    switch (code) {
    case Width8:
        for (std::uint32_t& index : indices)
            index = io::readUInt8(in);
        break;
    case Width16:
        for (std::uint32_t& index : indices)
            index = io::readUInt16(in);
        break;
    case Width32:
        in.read(&indices.front(), std::size_t{count} * sizeof(std::uint32_t));
        break;
    default:
        throw kx::ExtException("Unknown index width code.", __FILE__, __LINE__);
    }
}

}  // namespace model
