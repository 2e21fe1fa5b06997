#include "utils/vertex_kd_tree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace model {

namespace {

// Total order on coordinates: NaN after every number.
inline bool coordinateLess(float a, float b) {
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

}  // namespace

VertexKdTree::VertexKdTree(const kx::vector<float>& interleaved, std::uint32_t stride)
    : data_(interleaved.data()), stride_(stride), axisCount_(std::min<std::uint32_t>(stride, 3)) {
    const std::size_t count = stride ? interleaved.size() / stride : 0;
    order_.resize(count);
    axes_.resize(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        order_.data()[i] = static_cast<std::uint32_t>(i);
    build(0, static_cast<std::uint32_t>(count));
}

void VertexKdTree::build(std::uint32_t begin, std::uint32_t end) {
    // Only the median's place matters for the search, so a selection replaces the full sort.
    while (end - begin > 1) {
        const std::uint32_t mid = begin + (end - begin) / 2;
        const std::uint32_t axis = widestAxis(begin, end);
        axes_.data()[mid] = static_cast<std::uint8_t>(axis);
        std::uint32_t* order = order_.data();
        std::nth_element(order + begin, order + mid, order + end, [&](std::uint32_t a, std::uint32_t b) {
            return coordinateLess(data_[std::size_t(a) * stride_ + axis], data_[std::size_t(b) * stride_ + axis]);
        });
        build(begin, mid);
        begin = mid + 1;
    }
}

std::uint32_t VertexKdTree::widestAxis(std::uint32_t begin, std::uint32_t end) const {
    // Splitting on an axis whose coordinates are all equal would send every query down both sides, as on
    // the rows and columns of a grid; the widest axis keeps the search logarithmic.
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    bool seen[3] = {false, false, false};
    for (std::uint32_t at = begin; at < end; ++at) {
        const float* vertex = data_ + std::size_t(order_.data()[at]) * stride_;
        for (std::uint32_t axis = 0; axis < axisCount_; ++axis) {
            const float c = vertex[axis];
            if (std::isnan(c))
                continue;
            if (!seen[axis]) {
                low[axis] = high[axis] = c;
                seen[axis] = true;
            } else {
                low[axis] = std::min(low[axis], c);
                high[axis] = std::max(high[axis], c);
            }
        }
    }
    std::uint32_t best = 0;
    for (std::uint32_t axis = 1; axis < axisCount_; ++axis) {
        if (high[axis] - low[axis] > high[best] - low[best])
            best = axis;
    }
    return best;
}

bool VertexKdTree::matches(const float* vertex, const float* query, float tolerance) const {
    for (std::uint32_t k = 0; k < stride_; ++k) {
        if (k == 3) {
            // The fourth float is a control index (or the next attribute's first float): exact bits only.
            if (std::memcmp(vertex + 3, query + 3, sizeof(float)) != 0)
                return false;
        } else if (!(std::fabs(vertex[k] - query[k]) <= tolerance)) {
            return false;
        }
    }
    return true;
}

void VertexKdTree::search(std::uint32_t begin, std::uint32_t end, const float* query, float tolerance,
                          kx::vector<std::uint32_t>& found) const {
    while (begin < end) {
        const std::uint32_t mid = begin + (end - begin) / 2;
        const std::uint32_t index = order_.data()[mid];
        const float* vertex = data_ + std::size_t(index) * stride_;
        const std::uint32_t axis = axes_.data()[mid];
        if (matches(vertex, query, tolerance)) {
            found.push_back(index);
            search(begin, mid, query, tolerance, found);
            begin = mid + 1;
        } else if (std::fabs(query[axis] - vertex[axis]) <= tolerance) {
            search(begin, mid, query, tolerance, found);
            begin = mid + 1;
        } else if (coordinateLess(query[axis], vertex[axis])) {
            end = mid;
        } else {
            begin = mid + 1;
        }
    }
}

void VertexKdTree::findWithin(const float* query, float tolerance, kx::vector<std::uint32_t>& found) const {
    if (stride_ == 0)
        return;
    search(0, static_cast<std::uint32_t>(order_.size()), query, tolerance, found);
}

}  // namespace model
