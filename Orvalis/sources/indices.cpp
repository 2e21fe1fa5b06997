#include "indices.h"

#include <algorithm>

#include "binary_io.h"
#include "kx/exception.h"

namespace model {

namespace {
enum WidthCode : std::uint8_t { Width8 = 0, Width16 = 1, Width32 = 2 };
}

void Indices::write(io::IBinaryFileW& out) const {
    const std::uint32_t largest = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
    const std::uint8_t code = largest < 256 ? Width8 : largest <= 65535 ? Width16 : Width32;
    io::writeUInt8(out, code);
    io::writeUInt32(out, static_cast<std::uint32_t>(indices.size()));
    io::writeUInt32(out, kind);
    switch (code) {
    case Width8:
        for (std::uint32_t index : indices)
            io::writeUInt8(out, static_cast<std::uint8_t>(index));
        break;
    case Width16:
        for (std::uint32_t index : indices)
            io::writeUInt16(out, static_cast<std::uint16_t>(index));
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
