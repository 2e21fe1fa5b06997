// model::Indices: the index list of a mesh, a primitive kind and vertex indices. Its record packs the
// indices into the narrowest of 8, 16 or 32 bits that holds the largest one. Only ever a member of a node.
#pragma once

#include <cstdint>
#include <utility>

#include "binary_file.h"
#include "kx/containers.h"

namespace model {

namespace PrimitiveKind {
inline constexpr std::uint32_t Points = 0;
inline constexpr std::uint32_t Lines = 1;
inline constexpr std::uint32_t LineStrip = 2;
inline constexpr std::uint32_t Triangles = 5;
inline constexpr std::uint32_t TriangleStrip = 6;
inline constexpr std::uint32_t TriangleFan = 7;
}  // namespace PrimitiveKind

struct Indices {
    Indices() = default;
    Indices(std::uint32_t kind, kx::vector<std::uint32_t> indices) : kind(kind), indices(std::move(indices)) {}
    Indices(const Indices&) = default;
    Indices(Indices&&) = default;
    Indices& operator=(const Indices&) = default;
    Indices& operator=(Indices&&) = default;
    virtual ~Indices() = default;

    // u8 width code (0: 8-bit, 1: 16-bit, 2: 32-bit), u32 count, u32 kind, the indices at that width;
    // nothing to a stream that is not open.
    virtual void write(io::IBinaryFileW& out) const;
    // Replaces kind and indices. A 32-bit record with no indices throws std::out_of_range; an unknown
    // width code throws kx::ExtException.
    virtual void read(io::IBinaryFileR& in);

    std::uint32_t kind = PrimitiveKind::Triangles;
    kx::vector<std::uint32_t> indices;
};

}  // namespace model
