#include "meshes/export_vertex_weld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <stdexcept>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include "meshes/export_vertex_grid.h"
#include "settings/user_settings.h"

namespace {

constexpr float kTolerance = 1e-5f;

bool near(float a, float b) { return std::fabs(a - b) <= kTolerance; }

bool near3(const osg::Vec3f& a, const osg::Vec3f& b) {
    return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.z(), b.z());
}

// Fewer items than this are compared one by one, not split.
constexpr std::uint32_t kLeafItems = 6;
// A split's value is chosen from about this many of the items.
constexpr std::size_t kSampleItems = 64;

}  // namespace

bool exportVerticesEqual(const ExportVertex& a, const ExportVertex& b) {
    if (!near3(a.position, b.position) || !near3(a.morphPosition, b.morphPosition) || !near3(a.normal, b.normal) ||
        !near3(a.morphNormal, b.morphNormal))
        return false;
    if (a.texCoords.size() != b.texCoords.size())
        return false;
    for (std::size_t k = 0; k < a.texCoords.size(); ++k)
        if (!near(a.texCoords[k].x(), b.texCoords[k].x()) || !near(a.texCoords[k].y(), b.texCoords[k].y()))
            return false;
    return UserSettings::instance().getSmoothNormals() == 0 || a.smoothingGroup == b.smoothingGroup;
}

std::uint32_t removeUnusedExportVertices(ExportVertices& records, ExportIndices& indices) {
    const std::size_t count = records.size();
    std::vector<bool> used(count, false);
    for (std::uint32_t index : indices) {
        if (index >= count)
            throw std::out_of_range("invalid vector<bool> subscript");
        used[index] = true;
    }
    // Most meshes use every record: then no index moves.
    if (std::find(used.begin(), used.end(), false) == used.end())
        return 0;
    // newIndex[i] = i minus the unused records below i.
    kx::vector<std::uint32_t> newIndex(count, 0u);
    std::uint32_t removed = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        newIndex[i] = std::uint32_t(i) - removed;
        if (!used[i]) {
            ++removed;
            continue;
        }
        if (kept != i)
            records[kept] = std::move(records[i]);
        ++kept;
    }
    records.resize(kept);
    for (std::uint32_t& index : indices)
        index = newIndex[index];
    return removed;
}

ExportVertexKdTree::ExportVertexKdTree(const ExportVertices& records)
    : groupsCount_(UserSettings::instance().getSmoothNormals() != 0) {
    std::size_t sets = 0;
    for (const ExportVertex& record : records)
        sets = std::max(sets, record.texCoords.size());
    valueCount_ = std::uint32_t(12 + 2 * sets);
    kx::vector<float> values(valueCount_);

    // Only the values that differ among the records go into the tree.
    kx::vector<bool> differs(valueCount_, false);
    for (const ExportVertex& record : records) {
        if (!fillValues(record, values.data()))
            continue;
        if (common_.empty())
            common_ = values;
        for (std::uint32_t k = 0; k < valueCount_; ++k)
            if (values[k] != common_[k])
                differs[k] = true;
    }
    for (std::uint32_t k = 0; k < valueCount_; ++k)
        (differs[k] ? live_ : fixed_).push_back(k);
    const std::size_t width = live_.size();

    // The live values of every record that can equal one, and its class, numbered as the classes first come.
    kx::vector<float> rows;
    kx::vector<std::uint32_t> items, classOfItem;
    rows.reserve(records.size() * width);
    items.reserve(records.size());
    classOfItem.reserve(records.size());
    absl::flat_hash_map<std::uint64_t, std::uint32_t> classNumber;
    kx::vector<std::uint32_t> itemsOfClass;
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        if (!fillValues(records[i], values.data()))
            continue;
        for (std::uint32_t k : live_)
            rows.push_back(values[k]);
        items.push_back(i);
        const auto [entry, added] = classNumber.try_emplace(classOf(records[i]), std::uint32_t(itemsOfClass.size()));
        if (added)
            itemsOfClass.push_back(0);
        ++itemsOfClass[entry->second];
        classOfItem.push_back(entry->second);
    }
    const std::uint32_t count = std::uint32_t(items.size());

    // The items of each class together, the classes ascending.
    for (const auto& [c, number] : classNumber)
        trees_.push_back({c, {number, 0}});
    std::sort(trees_.begin(), trees_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    kx::vector<std::uint32_t> start(itemsOfClass.size());
    for (std::uint32_t first = 0; auto& [c, range] : trees_) {
        const std::uint32_t number = range.first;
        range = {first, first + itemsOfClass[number]};
        start[number] = first;
        first = range.last;
    }
    kx::vector<std::uint32_t> order(count);
    for (std::uint32_t item = 0; item < count; ++item)
        order[start[classOfItem[item]]++] = item;

    axis_.assign(count, 0);
    for (const auto& [c, range] : trees_)
        build(order.data(), order.data() + range.first, order.data() + range.last, rows);

    keys_.resize(std::size_t(count) * width);
    record_.resize(count);
    for (std::uint32_t p = 0; p < count; ++p) {
        if (width != 0)
            std::memcpy(keys_.data() + p * width, rows.data() + order[p] * width, width * sizeof(float));
        record_[p] = items[order[p]];
    }
}

bool ExportVertexKdTree::fillValues(const ExportVertex& record, float* values) const {
    std::uint32_t k = 0;
    for (const osg::Vec3f* vector : {&record.position, &record.morphPosition, &record.normal, &record.morphNormal})
        for (std::uint32_t axis = 0; axis < 3; ++axis)
            values[k++] = (*vector)[axis];
    for (const osg::Vec2f& texCoord : record.texCoords) {
        values[k++] = texCoord.x();
        values[k++] = texCoord.y();
    }
    bool finite = true;
    for (std::uint32_t i = 0; i < k; ++i)
        finite = finite && std::isfinite(values[i]);
    std::fill(values + k, values + valueCount_, 0.0f);
    return finite;
}

std::uint64_t ExportVertexKdTree::classOf(const ExportVertex& record) const {
    return (std::uint64_t(record.texCoords.size()) << 32) | (groupsCount_ ? record.smoothingGroup : 0u);
}

bool ExportVertexKdTree::rowsNear(const float* a, const float* b) const {
    for (std::size_t k = 0; k < live_.size(); ++k)
        if (!near(a[k], b[k]))
            return false;
    return true;
}

void ExportVertexKdTree::build(const std::uint32_t* order, std::uint32_t* first, std::uint32_t* last,
                               const kx::vector<float>& rows) {
    const std::size_t width = live_.size();
    kx::vector<float> low(width), high(width);
    const auto spread = [&](std::size_t step) {
        if (width == 0)
            return kUniform;
        std::copy_n(rows.data() + *first * width, width, low.data());
        std::copy_n(rows.data() + *first * width, width, high.data());
        for (const std::uint32_t* item = first + step; item < last; item += step) {
            const float* row = rows.data() + *item * width;
            for (std::size_t k = 0; k < width; ++k) {
                low[k] = std::min(low[k], row[k]);
                high[k] = std::max(high[k], row[k]);
            }
        }
        std::uint32_t widest = 0;
        for (std::uint32_t k = 1; k < width; ++k)
            if (double(high[k]) - double(low[k]) > double(high[widest]) - double(low[widest]))
                widest = k;
        return high[widest] > low[widest] ? widest : kUniform;
    };
    // Only the descent into one side recurses; the other side loops, keeping the stack as deep as the tree.
    while (last - first > std::ptrdiff_t(kLeafItems)) {
        std::uint32_t* middle = first + (last - first) / 2;
        // The spread of a sample is enough to choose the value; only a sample that is all alike is checked whole.
        std::uint32_t axis = spread(std::max<std::size_t>(1, std::size_t(last - first) / kSampleItems));
        if (axis == kUniform)
            axis = spread(1);
        axis_[middle - order] = std::uint16_t(axis);
        if (axis == kUniform)
            return;
        // Only the split matters: values before the middle are not above it, values after not below.
        std::nth_element(first, middle, last, [&](std::uint32_t a, std::uint32_t b) {
            return rows[a * width + axis] < rows[b * width + axis];
        });
        build(order, first, middle, rows);
        first = middle + 1;
    }
}

void ExportVertexKdTree::findEqual(const ExportVertex& query, ExportIndices& found) const {
    if (12 + 2 * query.texCoords.size() > valueCount_)
        return;  // more texture sets than any record
    const std::uint64_t c = classOf(query);
    const auto tree = std::lower_bound(trees_.begin(), trees_.end(), c,
                                       [](const auto& entry, std::uint64_t key) { return entry.first < key; });
    if (tree == trees_.end() || tree->first != c)
        return;
    absl::InlinedVector<float, 16> values(valueCount_);
    if (!fillValues(query, values.data()))
        return;
    for (std::uint32_t k : fixed_)
        if (!near(values[k], common_[k]))
            return;
    absl::InlinedVector<float, 16> row;
    for (std::uint32_t k : live_)
        row.push_back(values[k]);
    search(tree->second.first, tree->second.last, row.data(), found);
}

void ExportVertexKdTree::search(std::uint32_t first, std::uint32_t last, const float* query,
                                ExportIndices& found) const {
    const std::size_t width = live_.size();
    // As in the build, only one side recurses.
    while (last - first > kLeafItems) {
        const std::uint32_t middle = first + (last - first) / 2;
        const std::uint32_t axis = axis_[middle];
        if (axis == kUniform) {
            if (rowsNear(keys_.data() + first * width, query))
                found.insert(found.end(), record_.begin() + first, record_.begin() + last);
            return;
        }
        const float* node = keys_.data() + middle * width;
        if (near(query[axis], node[axis])) {
            if (rowsNear(node, query))
                found.push_back(record_[middle]);
            search(first, middle, query, found);
            first = middle + 1;
        } else if (query[axis] < node[axis]) {
            last = middle;
        } else {
            first = middle + 1;
        }
    }
    for (std::uint32_t item = first; item < last; ++item)
        if (rowsNear(keys_.data() + item * width, query))
            found.push_back(record_[item]);
}

void weldExportVertices(ExportVertices& records, ExportIndices& indices) {
    removeUnusedExportVertices(records, indices);
    const std::uint32_t count = std::uint32_t(records.size());
    if (count == 0)
        return;
    // target[j]: the representative that last claimed j, or j itself; made at the first claim, as most records
    // of most meshes are claimed by none.
    kx::vector<std::uint32_t> target;
    std::vector<bool> merged(count, false);
    const auto claim = [&](std::uint32_t i, std::uint32_t j) {
        if (target.empty()) {
            target.resize(count);
            std::iota(target.begin(), target.end(), 0u);
        }
        merged[j] = true;
        target[j] = i;
    };
    // Records in ascending order each claim the later records equal to them, unless claimed already.
    if (const std::optional<RecordPairs> pairs = findEqualRecordPairs(records)) {
        for (const auto& [i, j] : *pairs)
            if (!merged[i])
                claim(i, j);
    } else {
        const ExportVertexKdTree tree(records);
        ExportIndices found;
        found.reserve(128);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (merged[i])
                continue;
            found.clear();
            tree.findEqual(records[i], found);
            for (std::uint32_t j : found)
                if (j > i)
                    claim(i, j);
        }
    }
    if (target.empty())
        return;

    std::uint32_t mergedSoFar = 0;
    std::size_t kept = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (merged[i]) {
            target[i] = target[target[i]];
            ++mergedSoFar;
            continue;
        }
        target[i] = i - mergedSoFar;
        if (kept != i)
            records[kept] = std::move(records[i]);
        ++kept;
    }
    records.resize(kept);
    for (std::uint32_t& index : indices)
        index = target[index];
}
