#include "utils/vertex_kd_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace model {

namespace {

// Ranges this small stay unsplit and are scanned whole: cheaper than the last levels of selection and descent.
constexpr std::uint32_t kLeafSize = 8;
// A split is chosen from about this many of a range's items.
constexpr std::uint32_t kSampleItems = 64;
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

// Working memory of a build, kept across its levels.
struct VertexKdTree::Scratch {
    kx::vector<float> low, high;
    kx::vector<std::uint32_t> keys;  // a range's order keys of the split float
};

VertexKdTree::VertexKdTree(const kx::vector<VertexColumn>& columns, std::uint32_t stride,
                           const kx::vector<std::uint32_t>& vertices) {
    const std::size_t count = vertices.size();
    if (stride == 0 || count == 0)
        return;
    common_.resize(stride);
    gatherRow(columns, vertices.data()[0], common_.data());
    kx::vector<std::uint8_t> differs(stride, 0);
    for (const VertexColumn& column : columns) {
        for (std::size_t i = 1; i < count; ++i) {
            const float* values = column.data + std::size_t(vertices.data()[i]) * column.size;
            for (std::uint32_t c = 0; c < column.size; ++c)
                differs.data()[column.offset + c] |= bits(values[c]) != bits(common_.data()[column.offset + c]);
        }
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
    const std::uint32_t width = static_cast<std::uint32_t>(live_.size());
    recordSize_ = width + 1;

    constexpr std::uint32_t kNotLive = ~0u;
    kx::vector<std::uint32_t> liveAt(stride, kNotLive);
    for (std::uint32_t axis = 0; axis < width; ++axis)
        liveAt.data()[live_.data()[axis]] = axis;
    records_.resize(count * recordSize_);
    for (const VertexColumn& column : columns) {
        for (std::size_t i = 0; i < count; ++i) {
            const float* values = column.data + std::size_t(vertices.data()[i]) * column.size;
            float* out = records_.data() + i * recordSize_;
            for (std::uint32_t c = 0; c < column.size; ++c) {
                const std::uint32_t axis = liveAt.data()[column.offset + c];
                if (axis != kNotLive)
                    out[axis] = values[c];
            }
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        records_.data()[i * recordSize_ + width] = std::bit_cast<float>(static_cast<std::uint32_t>(i));
    axes_.resize(count, kUniform);
    Scratch scratch;
    build(0, static_cast<std::uint32_t>(count), scratch);
}

std::uint32_t VertexKdTree::placeAt(std::uint32_t at) const { return bits(record(at)[recordSize_ - 1]); }

std::uint32_t VertexKdTree::orderKey(std::uint32_t axis, float value) const {
    // Numbers in their order as integers (-0 just before 0), NaNs beyond the infinities of their sign: every NaN
    // matches nothing, wherever it goes.
    const std::uint32_t b = bits(value);
    if (bitwiseFirst_ && axis == 0)
        return b;
    return b & 0x80000000u ? ~b : b | 0x80000000u;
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

std::uint32_t VertexKdTree::splitAxis(std::uint32_t first, std::uint32_t last, std::uint32_t step,
                                      Scratch& scratch) const {
    // The widest spread of numbers prunes best. Failing one, any difference still halves the range, and only a
    // range alike in every float may be taken whole.
    const std::uint32_t width = recordSize_ - 1;
    float* low = scratch.low.data();
    float* high = scratch.high.data();
    std::fill_n(low, width, std::numeric_limits<float>::infinity());
    std::fill_n(high, width, -std::numeric_limits<float>::infinity());
    for (std::uint32_t at = first; at < last; at += step) {
        const float* values = record(at);
        for (std::uint32_t axis = 0; axis < width; ++axis) {
            const float value = values[axis];
            if (std::isfinite(value)) {
                low[axis] = std::min(low[axis], value);
                high[axis] = std::max(high[axis], value);
            }
        }
    }
    std::uint32_t best = kUniform;
    double widest = 0.0;
    for (std::uint32_t axis = 0; axis < width; ++axis) {
        if (double(high[axis]) - double(low[axis]) > widest) {
            widest = double(high[axis]) - double(low[axis]);
            best = axis;
        }
    }
    for (std::uint32_t at = first; at < last && best == kUniform; at += step) {
        for (std::uint32_t axis = 0; axis < width && best == kUniform; ++axis) {
            if (!same(axis, record(at)[axis], record(first)[axis]))
                best = axis;
        }
    }
    return best;
}

void VertexKdTree::build(std::uint32_t first, std::uint32_t last, Scratch& scratch) {
    const std::uint32_t width = recordSize_ - 1;
    scratch.low.resize(width);
    scratch.high.resize(width);
    // Only the descent into one side recurses; the other side loops, keeping the stack as deep as the tree.
    while (last - first > kLeafSize) {
        const std::uint32_t middle = first + (last - first) / 2;
        // The spread of a sample is enough to choose the float; only a sample that is all alike is checked whole.
        std::uint32_t axis = splitAxis(first, last, std::max<std::uint32_t>(1, (last - first) / kSampleItems), scratch);
        if (axis == kUniform)
            axis = splitAxis(first, last, 1, scratch);
        axes_.data()[middle] = static_cast<std::uint16_t>(axis);
        if (axis == kUniform)
            return;
        // Only the median's place matters for the search, so a selection replaces the full sort.
        splitAtMedian(first, middle, last, axis, scratch);
        build(first, middle, scratch);
        first = middle + 1;
    }
}

void VertexKdTree::splitAtMedian(std::uint32_t first, std::uint32_t middle, std::uint32_t last, std::uint32_t axis,
                                 Scratch& scratch) {
    // The median is selected among the keys alone; the records are then parted about it in one pass that swaps
    // from both ends, as a sort would, so that a range stays together in memory.
    kx::vector<std::uint32_t>& keys = scratch.keys;
    keys.resize(last - first);
    for (std::uint32_t at = first; at < last; ++at)
        keys.data()[at - first] = orderKey(axis, record(at)[axis]);
    std::nth_element(keys.begin(), keys.begin() + (middle - first), keys.end());
    const std::uint32_t median = keys.data()[middle - first];
    // Records of the usual sizes are swapped with copies the compiler lays out.
    const auto part = [&]<std::uint32_t Size>() {
        const std::uint32_t size = Size ? Size : recordSize_;
        float* records = records_.data();
        const auto swap = [&](std::uint32_t a, std::uint32_t b) {
            std::swap_ranges(records + std::size_t(a) * size, records + std::size_t(a) * size + size,
                             records + std::size_t(b) * size);
        };
        // [first, low) below the median, [low, at) equal to it, [high, last) above it. The median's place falls
        // among the equal ones.
        std::uint32_t low = first, at = first, high = last;
        while (at < high) {
            const std::uint32_t key = orderKey(axis, records[std::size_t(at) * size + axis]);
            if (key < median)
                swap(low++, at++);
            else if (key > median)
                swap(at, --high);
            else
                ++at;
        }
    };
    switch (recordSize_) {
    case 2: part.template operator()<2>(); break;
    case 3: part.template operator()<3>(); break;
    case 4: part.template operator()<4>(); break;
    case 5: part.template operator()<5>(); break;
    case 6: part.template operator()<6>(); break;
    case 7: part.template operator()<7>(); break;
    case 8: part.template operator()<8>(); break;
    default: part.template operator()<0>(); break;
    }
}

bool VertexKdTree::rowMatches(const float* keys, const float* query, float tolerance) const {
    std::size_t axis = 0;
    if (bitwiseFirst_) {
        if (bits(keys[0]) != bits(query[0]))
            return false;
        axis = 1;
    }
    for (; axis + 1 < recordSize_; ++axis) {
        if (!(std::fabs(keys[axis] - query[axis]) <= tolerance))
            return false;
    }
    return true;
}

void VertexKdTree::search(std::uint32_t first, std::uint32_t last, const float* query, float tolerance,
                          kx::vector<std::uint32_t>& found) const {
    // As in the build, only one side recurses.
    while (last - first > kLeafSize) {
        const std::uint32_t middle = first + (last - first) / 2;
        const std::uint32_t axis = axes_.data()[middle];
        if (axis == kUniform) {
            if (rowMatches(record(first), query, tolerance))
                for (std::uint32_t at = first; at < last; ++at)
                    found.push_back(placeAt(at));
            return;
        }
        const float* node = record(middle);
        const float value = query[axis];
        if (near(axis, value, node[axis], tolerance)) {
            // Only a node near the query on its split float can match, and both its sides can hold matches.
            if (rowMatches(node, query, tolerance))
                found.push_back(placeAt(middle));
            search(first, middle, query, tolerance, found);
            first = middle + 1;
        } else if (orderKey(axis, value) < orderKey(axis, node[axis])) {
            last = middle;
        } else {
            first = middle + 1;
        }
    }
    for (std::uint32_t at = first; at < last; ++at) {
        if (rowMatches(record(at), query, tolerance))
            found.push_back(placeAt(at));
    }
}

void VertexKdTree::findWithin(const float* query, float tolerance, kx::vector<std::uint32_t>& found) const {
    // A negative or NaN tolerance matches no float but the fourth, and every vertex has a first.
    if (records_.empty() || !(tolerance >= 0.0f))
        return;
    for (std::uint32_t k : fixed_) {
        const bool alike = k == kBitwise ? bits(query[k]) == bits(common_.data()[k])
                                         : std::fabs(query[k] - common_.data()[k]) <= tolerance;
        if (!alike)
            return;
    }
    // The live floats of the query side by side, as in a record.
    float onStack[32];
    kx::vector<float> onHeap;
    float* live = onStack;
    if (live_.size() > std::size(onStack)) {
        onHeap.resize(live_.size());
        live = onHeap.data();
    }
    for (std::size_t axis = 0; axis < live_.size(); ++axis)
        live[axis] = query[live_.data()[axis]];
    search(0, static_cast<std::uint32_t>(axes_.size()), live, tolerance, found);
}

}  // namespace model
