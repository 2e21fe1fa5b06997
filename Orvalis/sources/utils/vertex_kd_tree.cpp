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
    : data_(interleaved.data()), stride_(stride), axes_(std::min<std::uint32_t>(stride, 3)) {
    const std::size_t count = stride ? interleaved.size() / stride : 0;
    order_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        order_.data()[i] = static_cast<std::uint32_t>(i);
    build(0, static_cast<std::uint32_t>(count), 0);
}

void VertexKdTree::build(std::uint32_t begin, std::uint32_t end, std::uint32_t depth) {
    // Only the median's place matters for the search, so a selection replaces the full sort.
    while (end - begin > 1) {
        const std::uint32_t mid = begin + (end - begin) / 2;
        const std::uint32_t axis = axisAt(depth);
        std::uint32_t* order = order_.data();
        std::nth_element(order + begin, order + mid, order + end, [&](std::uint32_t a, std::uint32_t b) {
            return coordinateLess(data_[std::size_t(a) * stride_ + axis], data_[std::size_t(b) * stride_ + axis]);
        });
        build(begin, mid, depth + 1);
        begin = mid + 1;
        ++depth;
    }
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

void VertexKdTree::search(std::uint32_t begin, std::uint32_t end, std::uint32_t depth, const float* query,
                          float tolerance, kx::vector<std::uint32_t>& found) const {
    while (begin < end) {
        const std::uint32_t mid = begin + (end - begin) / 2;
        const std::uint32_t index = order_.data()[mid];
        const float* vertex = data_ + std::size_t(index) * stride_;
        const std::uint32_t axis = axisAt(depth);
        ++depth;
        if (matches(vertex, query, tolerance)) {
            found.push_back(index);
            search(begin, mid, depth, query, tolerance, found);
            begin = mid + 1;
        } else if (std::fabs(query[axis] - vertex[axis]) <= tolerance) {
            search(begin, mid, depth, query, tolerance, found);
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
    search(0, static_cast<std::uint32_t>(order_.size()), 0, query, tolerance, found);
}

}  // namespace model
