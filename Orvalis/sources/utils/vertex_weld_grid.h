// The weld's matching pairs among chosen vertices of one mesh, found through a grid over the vertices' first three
// floats (utils/point_grid.h). Vertices with a NaN or infinite coordinate match nothing and take no part.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "kx/containers.h"
#include "utils/vertex_rows.h"

namespace model {

// For each place in the list of vertices, the later places whose vertices match it (as the kd-tree's search says).
class WeldPartners {
public:
    WeldPartners(kx::vector<std::uint32_t> start, kx::vector<std::uint32_t> partners)
        : start_(std::move(start)), partners_(std::move(partners)) {}

    std::span<const std::uint32_t> of(std::uint32_t place) const {
        return {partners_.data() + start_.data()[place], partners_.data() + start_.data()[place + 1]};
    }

private:
    kx::vector<std::uint32_t> start_;  // one past the list's size
    kx::vector<std::uint32_t> partners_;
};

// No value where a grid does not serve: a tolerance that is negative, infinite or NaN, vertices crowded into few
// cells, where comparing them would cost too much, or more matching pairs than a few per vertex, which a crowd of near
// vertices makes with the square of its size (a kd-tree does not mind crowds, and the weld searches it only from the
// vertices not yet claimed).
std::optional<WeldPartners> findWeldPartners(const kx::vector<VertexColumn>& columns, std::uint32_t stride,
                                             const kx::vector<std::uint32_t>& vertices, float tolerance);

}  // namespace model
