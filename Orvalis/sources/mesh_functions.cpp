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
    // Sound triangles move down over the removed ones as they are read. The gap left between them and what is not
    // read yet closes at the end, also when a test throws, so the list is then as erasing one by one leaves it.
    std::size_t kept = 0, read = 0;
    const auto closeGap = [&] {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.begin() + static_cast<std::ptrdiff_t>(read));
    };
    try {
        for (; read + 2 < list.size(); read += 3) {
            const std::uint32_t i0 = list[read], i1 = list[read + 1], i2 = list[read + 2];
            if (utils::isDegenerateTriangle(i0, i1, i2, vertices, 1e-4f))
                continue;
            list[kept] = i0;
            list[kept + 1] = i1;
            list[kept + 2] = i2;
            kept += 3;
        }
    } catch (...) {
        closeGap();
        throw;
    }
    closeGap();
    return static_cast<std::uint32_t>((read - kept) / 3);
}

}  // namespace model
