#include "utils/vertex_kd_tree.h"

#include <algorithm>
#include <cmath>

namespace model {

namespace {

// Ranges this small stay unsplit and are scanned whole: cheaper than the last levels of selection and descent.
constexpr std::uint32_t kLeafSize = 8;

// Total order on coordinates: NaN after every number.
inline bool coordinateLess(float a, float b) {
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

kx::vector<std::uint32_t> everyRow(const kx::vector<float>& interleaved, std::uint32_t stride) {
    kx::vector<std::uint32_t> rows(stride ? interleaved.size() / stride : 0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows.data()[i] = static_cast<std::uint32_t>(i);
    return rows;
}

}  // namespace

VertexKdTree::VertexKdTree(const kx::vector<float>& interleaved, std::uint32_t stride)
    : VertexKdTree({{interleaved.data(), stride, 0}}, stride, everyRow(interleaved, stride)) {}

VertexKdTree::VertexKdTree(kx::vector<VertexColumn> columns, std::uint32_t stride, kx::vector<std::uint32_t> vertices)
    : columns_(std::move(columns)),
      stride_(stride),
      axisCount_(std::min<std::uint32_t>(stride, 3)),
      vertices_(std::move(vertices)) {
    if (stride == 0)
        return;
    entries_.resize(vertices_.size());
    splitAxes_.resize(vertices_.size(), 0);
    kx::vector<float> row(stride);
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
        Entry& entry = entries_.data()[i];
        gatherRow(columns_, vertices_.data()[i], row.data());
        for (std::uint32_t axis = 0; axis < 3; ++axis)
            entry.axes[axis] = axis < axisCount_ ? row.data()[axis] : 0.0f;
        entry.place = static_cast<std::uint32_t>(i);
    }
    build(0, static_cast<std::uint32_t>(entries_.size()));
}

void VertexKdTree::build(std::uint32_t begin, std::uint32_t end) {
    // Only the median's place matters for the search, so a selection replaces the full sort.
    while (end - begin > kLeafSize) {
        const std::uint32_t mid = begin + (end - begin) / 2;
        const std::uint32_t axis = widestAxis(begin, end);
        splitAxes_.data()[mid] = static_cast<std::uint8_t>(axis);
        Entry* entries = entries_.data();
        std::nth_element(entries + begin, entries + mid, entries + end,
                         [axis](const Entry& a, const Entry& b) { return coordinateLess(a.axes[axis], b.axes[axis]); });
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
        const Entry& entry = entries_.data()[at];
        for (std::uint32_t axis = 0; axis < axisCount_; ++axis) {
            const float c = entry.axes[axis];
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

bool VertexKdTree::matches(const Entry& entry, const float* query, float tolerance) const {
    for (std::uint32_t k = 0; k < axisCount_; ++k) {
        if (!(std::fabs(entry.axes[k] - query[k]) <= tolerance))
            return false;
    }
    return matchesBeyondAxes(columns_, vertices_.data()[entry.place], axisCount_, query, tolerance);
}

void VertexKdTree::search(std::uint32_t begin, std::uint32_t end, const float* query, float tolerance,
                          kx::vector<std::uint32_t>& found) const {
    while (begin < end) {
        if (end - begin <= kLeafSize) {
            for (std::uint32_t at = begin; at < end; ++at) {
                if (matches(entries_.data()[at], query, tolerance))
                    found.push_back(entries_.data()[at].place);
            }
            return;
        }
        const std::uint32_t mid = begin + (end - begin) / 2;
        const Entry& entry = entries_.data()[mid];
        const std::uint32_t axis = splitAxes_.data()[mid];
        if (std::fabs(query[axis] - entry.axes[axis]) <= tolerance) {
            // Only a node near the query on its split axis can match, and both its sides can hold matches.
            if (matches(entry, query, tolerance))
                found.push_back(entry.place);
            search(begin, mid, query, tolerance, found);
            begin = mid + 1;
        } else if (coordinateLess(query[axis], entry.axes[axis])) {
            end = mid;
        } else {
            begin = mid + 1;
        }
    }
}

void VertexKdTree::findWithin(const float* query, float tolerance, kx::vector<std::uint32_t>& found) const {
    if (stride_ == 0)
        return;
    search(0, static_cast<std::uint32_t>(entries_.size()), query, tolerance, found);
}

}  // namespace model
