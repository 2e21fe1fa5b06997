#include "utils/vertex_kd_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace model {

namespace {

// Ranges this small stay unsplit and are scanned whole: cheaper than the last levels of selection and descent.
constexpr std::uint32_t kLeafSize = 8;
// A split is chosen from about this many of a range's items.
constexpr std::size_t kSampleItems = 64;
// The float compared bit for bit.
constexpr std::uint32_t kBitwise = 3;

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

kx::vector<std::uint32_t> everyRow(const kx::vector<float>& interleaved, std::uint32_t stride) {
    kx::vector<std::uint32_t> rows(stride ? interleaved.size() / stride : 0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows.data()[i] = static_cast<std::uint32_t>(i);
    return rows;
}

}  // namespace

VertexKdTree::VertexKdTree(const kx::vector<float>& interleaved, std::uint32_t stride)
    : VertexKdTree({{interleaved.data(), stride, 0}}, stride, everyRow(interleaved, stride)) {}

VertexKdTree::VertexKdTree(const kx::vector<VertexColumn>& columns, std::uint32_t stride,
                           const kx::vector<std::uint32_t>& vertices) {
    const std::size_t count = vertices.size();
    if (stride == 0 || count == 0)
        return;
    kx::vector<float> row(stride);
    common_.resize(stride);
    gatherRow(columns, vertices.data()[0], common_.data());
    kx::vector<std::uint8_t> differs(stride, 0);
    for (std::size_t i = 1; i < count; ++i) {
        gatherRow(columns, vertices.data()[i], row.data());
        for (std::uint32_t k = 0; k < stride; ++k)
            differs.data()[k] |= bits(row.data()[k]) != bits(common_.data()[k]);
    }
    bitwiseFirst_ = stride > kBitwise && differs.data()[kBitwise];
    if (bitwiseFirst_)
        live_.push_back(kBitwise);
    for (std::uint32_t k = 0; k < stride; ++k) {
        if (!differs.data()[k])
            fixed_.push_back(k);
        else if (k != kBitwise)
            live_.push_back(k);
    }
    const std::size_t width = live_.size();

    kx::vector<float> rows(count * width);
    for (std::size_t i = 0; i < count; ++i) {
        gatherRow(columns, vertices.data()[i], row.data());
        for (std::size_t axis = 0; axis < width; ++axis)
            rows.data()[i * width + axis] = row.data()[live_.data()[axis]];
    }
    kx::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order.data()[i] = static_cast<std::uint32_t>(i);
    axes_.resize(count, kUniform);
    build(order.data(), order.data(), order.data() + count, rows);

    keys_.resize(count * width);
    places_.resize(count);
    for (std::size_t at = 0; at < count; ++at) {
        const std::uint32_t item = order.data()[at];
        std::copy_n(rows.data() + std::size_t(item) * width, width, keys_.data() + at * width);
        places_.data()[at] = item;
    }
}

bool VertexKdTree::below(std::uint32_t axis, float a, float b) const {
    if (bitwiseFirst_ && axis == 0)
        return bits(a) < bits(b);
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

bool VertexKdTree::near(std::uint32_t axis, float a, float b, float tolerance) const {
    if (bitwiseFirst_ && axis == 0)
        return bits(a) == bits(b);
    // Two equal infinities are no number apart, but every number is within an infinite tolerance of them.
    return a == b || std::fabs(a - b) <= tolerance;
}

bool VertexKdTree::same(std::uint32_t axis, float a, float b) const {
    // Values that every query finds equally near: 0 and -0, two NaNs.
    if (bitwiseFirst_ && axis == 0)
        return bits(a) == bits(b);
    return a == b || (std::isnan(a) && std::isnan(b));
}

std::uint32_t VertexKdTree::splitAxis(const std::uint32_t* first, const std::uint32_t* last, std::size_t step,
                                      const kx::vector<float>& rows) const {
    // The widest spread of numbers prunes best. Failing one, any difference still halves the range, and only a
    // range alike in every float may be taken whole.
    const std::uint32_t width = static_cast<std::uint32_t>(live_.size());
    const float* base = rows.data() + std::size_t(*first) * width;
    kx::vector<double> low(width, 0.0), high(width, 0.0);
    kx::vector<std::uint8_t> seen(width, 0), differs(width, 0);
    for (const std::uint32_t* item = first; item < last; item += step) {
        const float* values = rows.data() + std::size_t(*item) * width;
        for (std::uint32_t axis = 0; axis < width; ++axis) {
            const float value = values[axis];
            differs.data()[axis] |= !same(axis, value, base[axis]);
            if (!std::isfinite(value))
                continue;
            if (!seen.data()[axis]) {
                low.data()[axis] = high.data()[axis] = value;
                seen.data()[axis] = 1;
            } else {
                low.data()[axis] = std::min(low.data()[axis], double(value));
                high.data()[axis] = std::max(high.data()[axis], double(value));
            }
        }
    }
    std::uint32_t best = kUniform;
    double widest = 0.0;
    for (std::uint32_t axis = 0; axis < width; ++axis) {
        if (high.data()[axis] - low.data()[axis] > widest) {
            widest = high.data()[axis] - low.data()[axis];
            best = axis;
        }
    }
    for (std::uint32_t axis = 0; axis < width && best == kUniform; ++axis) {
        if (differs.data()[axis])
            best = axis;
    }
    return best;
}

void VertexKdTree::build(const std::uint32_t* order, std::uint32_t* first, std::uint32_t* last,
                         const kx::vector<float>& rows) {
    const std::size_t width = live_.size();
    // Only the descent into one side recurses; the other side loops, keeping the stack as deep as the tree.
    while (last - first > std::ptrdiff_t(kLeafSize)) {
        std::uint32_t* middle = first + (last - first) / 2;
        // The spread of a sample is enough to choose the float; only a sample that is all alike is checked whole.
        std::uint32_t axis = splitAxis(first, last, std::max<std::size_t>(1, std::size_t(last - first) / kSampleItems),
                                       rows);
        if (axis == kUniform)
            axis = splitAxis(first, last, 1, rows);
        axes_.data()[middle - order] = axis;
        if (axis == kUniform)
            return;
        // Only the median's place matters for the search, so a selection replaces the full sort.
        std::nth_element(first, middle, last, [&](std::uint32_t a, std::uint32_t b) {
            return below(axis, rows.data()[a * width + axis], rows.data()[b * width + axis]);
        });
        build(order, first, middle, rows);
        first = middle + 1;
    }
}

bool VertexKdTree::rowMatches(const float* keys, const float* query, float tolerance) const {
    std::size_t axis = 0;
    if (bitwiseFirst_) {
        if (bits(keys[0]) != bits(query[kBitwise]))
            return false;
        axis = 1;
    }
    for (; axis < live_.size(); ++axis) {
        if (!(std::fabs(keys[axis] - query[live_.data()[axis]]) <= tolerance))
            return false;
    }
    return true;
}

void VertexKdTree::search(std::uint32_t first, std::uint32_t last, const float* query, float tolerance,
                          kx::vector<std::uint32_t>& found) const {
    const std::size_t width = live_.size();
    // As in the build, only one side recurses.
    while (last - first > kLeafSize) {
        const std::uint32_t middle = first + (last - first) / 2;
        const std::uint32_t axis = axes_.data()[middle];
        if (axis == kUniform) {
            if (rowMatches(keys_.data() + std::size_t(first) * width, query, tolerance))
                found.insert(found.end(), places_.begin() + first, places_.begin() + last);
            return;
        }
        const float* node = keys_.data() + std::size_t(middle) * width;
        const float value = query[live_.data()[axis]];
        if (near(axis, value, node[axis], tolerance)) {
            // Only a node near the query on its split float can match, and both its sides can hold matches.
            if (rowMatches(node, query, tolerance))
                found.push_back(places_.data()[middle]);
            search(first, middle, query, tolerance, found);
            first = middle + 1;
        } else if (below(axis, value, node[axis])) {
            last = middle;
        } else {
            first = middle + 1;
        }
    }
    for (std::uint32_t at = first; at < last; ++at) {
        if (rowMatches(keys_.data() + std::size_t(at) * width, query, tolerance))
            found.push_back(places_.data()[at]);
    }
}

void VertexKdTree::findWithin(const float* query, float tolerance, kx::vector<std::uint32_t>& found) const {
    // A negative or NaN tolerance matches no float but the fourth, and every vertex has a first.
    if (places_.empty() || !(tolerance >= 0.0f))
        return;
    for (std::uint32_t k : fixed_) {
        const bool alike = k == kBitwise ? bits(query[k]) == bits(common_.data()[k])
                                         : std::fabs(query[k] - common_.data()[k]) <= tolerance;
        if (!alike)
            return;
    }
    search(0, static_cast<std::uint32_t>(places_.size()), query, tolerance, found);
}

}  // namespace model
