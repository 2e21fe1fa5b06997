#include "meshes/export_vertex_weld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <stdexcept>

#include <absl/container/flat_hash_map.h>

#include "meshes/export_vertex_grid.h"
#include "settings/user_settings.h"

namespace {

constexpr float kTolerance = 1e-5f;

bool near(float a, float b) { return std::fabs(a - b) <= kTolerance; }

bool near3(const osg::Vec3f& a, const osg::Vec3f& b) {
    return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.z(), b.z());
}

// NaN (from a broken scene) sorts above every number, which keeps the ordering strict and weak.
bool keyBelow(float a, float b) { return a < b || (std::isnan(b) && !std::isnan(a)); }

float key(const ExportVertex& record, std::uint32_t axis) {
    return axis < 3 ? record.position[axis] : record.normal[axis - 3];
}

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

ExportVertexKdTree::ExportVertexKdTree(const ExportVertices& records) : records_(records) {
    struct Bits {
        std::uint32_t word[kKeyCount];
        bool operator==(const Bits& other) const {
            for (std::uint32_t k = 0; k < kKeyCount; ++k)
                if (word[k] != other.word[k])
                    return false;
            return true;
        }
    };
    struct BitsHash {
        std::size_t operator()(const Bits& bits) const {
            std::uint64_t h = 0x9E3779B97F4A7C15ull;
            for (std::uint32_t w : bits.word)
                h = (h ^ w) * 0x100000001B3ull;
            return std::size_t(h ^ (h >> 29));
        }
    };
    absl::flat_hash_map<Bits, std::uint32_t, BitsHash> groupOf;
    kx::vector<Item> items;
    kx::vector<std::uint32_t> lastOfGroup;
    nextInGroup_.assign(records.size(), kNone);
    // Most records have keys of their own: room for all of them spares the rehashes and regrowths.
    groupOf.reserve(records.size());
    items.reserve(records.size());
    firstOfGroup_.reserve(records.size());
    lastOfGroup.reserve(records.size());
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        Item item;
        for (std::uint32_t axis = 0; axis < kKeyCount; ++axis)
            item.keys[axis] = key(records[i], axis);
        Bits bits;
        std::memcpy(bits.word, item.keys, sizeof(bits.word));
        const auto [entry, added] = groupOf.try_emplace(bits, std::uint32_t(items.size()));
        if (added) {
            item.group = entry->second;
            items.push_back(item);
            firstOfGroup_.push_back(i);
            lastOfGroup.push_back(i);
        } else {
            nextInGroup_[lastOfGroup[entry->second]] = i;
            lastOfGroup[entry->second] = i;
        }
    }
    pool_.reserve(items.size());
    root_ = build(items.data(), items.data() + items.size(), 0);
}

std::uint32_t ExportVertexKdTree::build(Item* first, Item* last, std::uint32_t depth) {
    if (first == last)
        return kNone;
    const std::uint32_t axis = depth % kKeyCount;
    Item* middle = first + (last - first) / 2;
    // Only the split matters: keys before the middle are not above it, keys after not below.
    std::nth_element(first, middle, last,
                     [axis](const Item& a, const Item& b) { return keyBelow(a.keys[axis], b.keys[axis]); });
    const std::uint32_t node = std::uint32_t(pool_.size());
    if (pool_.size() == pool_.capacity())
        throw std::out_of_range("invalid vector subscript");
    pool_.push_back(TreeNode{*middle});
    const std::uint32_t left = build(first, middle, depth + 1);
    const std::uint32_t right = build(middle + 1, last, depth + 1);
    pool_[node].left = left;
    pool_[node].right = right;
    return node;
}

void ExportVertexKdTree::findEqual(const ExportVertex& query, ExportIndices& found) const {
    float keys[kKeyCount];
    for (std::uint32_t axis = 0; axis < kKeyCount; ++axis)
        keys[axis] = key(query, axis);
    search(root_, 0, query, keys, found);
}

void ExportVertexKdTree::search(std::uint32_t node, std::uint32_t depth, const ExportVertex& query,
                                const float* keys, ExportIndices& found) const {
    // Only the descent into one side recurses; the other side loops, keeping the stack as deep as the tree.
    while (node != kNone) {
        const TreeNode& n = pool_[node];
        const std::uint32_t axis = depth % kKeyCount;
        ++depth;
        bool keysMatch = true;
        for (std::uint32_t k = 0; k < kKeyCount && keysMatch; ++k)
            keysMatch = near(n.item.keys[k], keys[k]);
        if (keysMatch) {
            for (std::uint32_t r = firstOfGroup_[n.item.group]; r != kNone; r = nextInGroup_[r])
                if (exportVerticesEqual(records_[r], query))
                    found.push_back(r);
        } else if (!near(keys[axis], n.item.keys[axis])) {
            node = keyBelow(keys[axis], n.item.keys[axis]) ? n.left : n.right;
            continue;
        }
        search(n.left, depth, query, keys, found);
        node = n.right;
    }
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
