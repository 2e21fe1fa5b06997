#include "utils/vertex_welding.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "utils/root_lists.h"
#include "utils/vertex_kd_tree.h"
#include "utils/vertex_remap.h"

namespace model {

std::uint32_t removeUnusedVertices(Vertices& vertices, Indices& indices) {
    const std::uint64_t count = vertices.getVertexCount();
    if (count == 0)
        return 0;
    kx::vector<std::uint8_t> used(count, 0);
    for (std::uint32_t index : indices.indices) {
        if (index >= count)
            throw std::out_of_range("invalid vector<bool> subscript");
        used.data()[index] = 1;
    }
    // newIndex[v] = v minus the unused vertices below v: one pass instead of comparing every index with
    // every unused vertex.
    kx::vector<std::uint32_t> newIndex(count);
    std::uint32_t unused = 0;
    for (std::uint64_t v = 0; v < count; ++v) {
        newIndex.data()[v] = static_cast<std::uint32_t>(v) - unused;
        if (!used.data()[v])
            ++unused;
    }
    if (unused == 0)
        return 0;
    const std::uint32_t stride = vertices.getVertexSize();
    const kx::vector<float> data = vertices.getInterleaved();
    kx::vector<float> kept;
    kept.reserve((count - unused) * stride);
    for (std::uint64_t v = 0; v < count; ++v) {
        if (used.data()[v])
            kept.insert(kept.end(), data.begin() + v * stride, data.begin() + (v + 1) * stride);
    }
    vertices.setData(kept, count - unused);
    for (std::uint32_t& index : indices.indices)
        index = newIndex.data()[index];
    return unused;
}

namespace {

constexpr std::uint32_t kNone = ~0u;

// Every float but the fourth (compared bit for bit) within tolerance of itself: false for NaN and infinities,
// and for every vertex under a negative or NaN tolerance. Such a vertex matches no vertex at all.
bool matchesItself(const float* vertex, std::uint32_t stride, float tolerance) {
    for (std::uint32_t k = 0; k < stride; ++k) {
        if (k != 3 && !(std::fabs(vertex[k] - vertex[k]) <= tolerance))
            return false;
    }
    return true;
}

}  // namespace

std::uint32_t weldMesh(Vertices& vertices, Indices& indices, float tolerance) {
    const std::uint32_t removed = removeUnusedVertices(vertices, indices);
    const std::uint32_t stride = vertices.getVertexSize();
    if (stride == 0)
        return removed;
    const kx::vector<float> data = vertices.getInterleaved();
    const std::size_t count = data.size() / stride;
    if (count == 0)
        return removed;

    // Vertices equal in every bit have the same matches, so only the first of each kind is searched and the
    // others follow it: a copy is claimed by whoever claims its first, or by its first when that stays.
    kx::vector<std::uint32_t> kind(count);
    const std::size_t kinds =
        generateExactRemap(kind.data(), nullptr, count, data.data(), count, std::size_t(stride) * sizeof(float));
    kx::vector<std::uint32_t> firstOfKind(kinds, kNone);
    kx::vector<std::uint32_t> searched;
    kx::vector<std::uint32_t> copies;
    for (std::size_t i = 0; i < count; ++i) {
        if (!matchesItself(data.data() + i * stride, stride, tolerance))
            continue;
        std::uint32_t& first = firstOfKind.data()[kind.data()[i]];
        if (first == kNone) {
            first = static_cast<std::uint32_t>(i);
            searched.push_back(first);
        } else {
            copies.push_back(static_cast<std::uint32_t>(i));
        }
    }

    kx::vector<std::uint32_t> target(count);
    kx::vector<std::uint32_t> claims(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        target.data()[i] = static_cast<std::uint32_t>(i);

    const VertexKdTree tree(data, stride, searched);
    kx::vector<std::uint32_t> found;
    found.reserve(128);
    std::uint32_t merges = 0;
    for (std::uint32_t i : searched) {
        if (claims.data()[i])
            continue;
        found.clear();
        tree.findWithin(data.data() + std::size_t(i) * stride, tolerance, found);
        for (std::uint32_t j : found) {
            if (j > i) {
                // A vertex an earlier representative claimed is claimed again: the later claim wins.
                ++claims.data()[j];
                target.data()[j] = i;
                ++merges;
            }
        }
    }
    for (std::uint32_t copy : copies) {
        const std::uint32_t first = firstOfKind.data()[kind.data()[copy]];
        const std::uint32_t firstClaims = claims.data()[first];
        claims.data()[copy] = firstClaims ? firstClaims : 1;
        target.data()[copy] = firstClaims ? target.data()[first] : first;
        merges += claims.data()[copy];
    }
    if (merges == 0)
        return removed;

    // Representatives come before their vertices and are never merged, so their final numbers are known.
    std::uint32_t mergedSeen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (claims.data()[i]) {
            target.data()[i] = target.data()[target.data()[i]];
            ++mergedSeen;
        } else {
            target.data()[i] = static_cast<std::uint32_t>(i) - mergedSeen;
        }
    }
    for (std::uint32_t& index : indices.indices)
        index = target[index];

    kx::vector<float> kept((count - mergedSeen) * stride);
    float* to = kept.data();
    for (std::size_t i = 0; i < count; ++i) {
        if (!claims.data()[i])
            to = std::copy_n(data.data() + i * stride, stride, to);
    }
    vertices.setData(kept, count - mergedSeen);
    return removed + merges;
}

void ExtremeWorkerRenderNode::process(BaseMeshRenderNode& node) {
    const std::uint32_t welded = weldMesh(node.getVertices(), node.getIndices(), tolerance_);
    add(welded, node.removeDegenerateFaces());
}

void ExtremeWorkerShellNode::process(ShellNode& node) {
    const std::uint32_t welded = weldMesh(node.vertices, node.indexData, tolerance_);
    add(welded, node.removeDegenerateFaces());
}

std::pair<std::uint32_t, std::uint32_t> weldVertices(RootNode* root, float tolerance) {
    ExtremeWorkerRenderNode renderWorker(root, tolerance);
    runWorker(renderWorker);
    removeFacelessRenderNodes(root);
    ExtremeWorkerShellNode shellWorker(root, tolerance);
    runWorker(shellWorker);
    removeEmptyShellNodes(root);
    return {renderWorker.counter1() + shellWorker.counter1(), renderWorker.counter2() + shellWorker.counter2()};
}

}  // namespace model
