#include "mesh_functions.h"

#include "vertex_utils.h"

namespace model {

std::uint32_t countFaces(const Indices& indices) {
    const auto n = static_cast<std::uint32_t>(indices.indices.size());
    switch (indices.kind) {
    case PrimitiveKind::Points:
        return n;
    case PrimitiveKind::Lines:
        return n / 2;
    case PrimitiveKind::LineStrip:
        return n >= 1 ? n - 1 : 0;
    case PrimitiveKind::Triangles:
        return n / 3;
    case PrimitiveKind::TriangleStrip:
    case PrimitiveKind::TriangleFan:
        return n >= 2 ? n - 2 : 0;
    default:
        return 0;
    }
}

std::uint32_t removeDegenerateTriangles(Indices& indices, const Vertices& vertices) {
    if (indices.kind != PrimitiveKind::Triangles)
        return 0;
    kx::vector<std::uint32_t>& list = indices.indices;
    std::uint32_t removed = 0;
    std::size_t at = 0;
    while (at + 2 < list.size()) {
        if (utils::isDegenerateTriangle(list[at], list[at + 1], list[at + 2], vertices, 1e-4f)) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(at), list.begin() + static_cast<std::ptrdiff_t>(at + 3));
            ++removed;
        } else {
            at += 3;
        }
    }
    return removed;
}

}  // namespace model
