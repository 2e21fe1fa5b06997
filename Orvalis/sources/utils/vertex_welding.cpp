#include "utils/vertex_welding.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "utils/root_lists.h"
#include "utils/vertex_columns.h"
#include "utils/vertex_kd_tree.h"
#include "utils/vertex_weld_grid.h"

namespace model {

std::uint32_t removeUnusedVertices(Vertices& vertices, Indices& indices) {
    const std::uint64_t count = vertices.checkedVertexCount();
    if (count == 0)
        return 0;
    kx::vector<std::uint8_t> used(count, 0);
    for (std::uint32_t index : indices.indices) {
        if (index >= count)
            throw std::out_of_range("invalid vector<bool> subscript");
        used.data()[index] = 1;
    }
    const auto unused = static_cast<std::uint32_t>(std::count(used.begin(), used.end(), std::uint8_t{0}));
    if (unused == 0)
        return 0;
    // newIndex[v] = v minus the unused vertices below v: one pass instead of comparing every index with
    // every unused vertex.
    kx::vector<std::uint32_t> newIndex(count);
    std::uint32_t below = 0;
    for (std::uint64_t v = 0; v < count; ++v) {
        newIndex.data()[v] = static_cast<std::uint32_t>(v) - below;
        if (!used.data()[v])
            ++below;
    }
    keepVertices(vertices, used, count - unused);
    for (std::uint32_t& index : indices.indices)
        index = newIndex.data()[index];
    return unused;
}

namespace {

constexpr std::uint32_t kNone = ~0u;

// Every float but the fourth (compared bit for bit) within tolerance of itself: false for NaN and infinities,
// and for every vertex under a negative or NaN tolerance. Such a vertex matches no vertex, not even its copies.
bool matchesItself(const float* row, std::uint32_t stride, float tolerance) {
    for (std::uint32_t k = 0; k < stride; ++k) {
        if (k != 3 && !(std::fabs(row[k] - row[k]) <= tolerance))
            return false;
    }
    return true;
}

// An infinite tolerance matches an infinity to every number but not to itself: a vertex with one matches some
// vertices, not its copies, and each copy that nothing claimed claims for itself. Each such copy becomes a kind of its
// own, numbered in vertex order as kinds are. Returns how many kinds there are then.
std::size_t separateCopiesMatchingNoCopy(const kx::vector<VertexColumn>& columns, std::uint32_t stride,
                                         float tolerance, kx::vector<std::uint32_t>& kindOf, std::size_t kinds) {
    kx::vector<std::uint32_t> renumbered(kinds, kNone);
    kx::vector<std::uint8_t> matchesSelf(kinds, 0);
    kx::vector<float> row(stride);
    std::uint32_t next = 0;
    for (std::size_t v = 0; v < kindOf.size(); ++v) {
        const std::uint32_t k = kindOf.data()[v];
        if (renumbered.data()[k] == kNone) {
            gatherRow(columns, static_cast<std::uint32_t>(v), row.data());
            matchesSelf.data()[k] = matchesItself(row.data(), stride, tolerance);
            renumbered.data()[k] = next++;
            kindOf.data()[v] = renumbered.data()[k];
        } else {
            kindOf.data()[v] = matchesSelf.data()[k] ? renumbered.data()[k] : next++;
        }
    }
    return next;
}

}  // namespace

std::uint32_t weldMesh(Vertices& vertices, Indices& indices, float tolerance) {
    const std::uint32_t removed = removeUnusedVertices(vertices, indices);
    const std::uint32_t stride = vertices.getVertexSize();
    if (stride == 0)
        return removed;

    // Vertices equal in every bit have the same matches, so only the first of each kind is searched: a copy never
    // claims, as its first or the first's claimer has claimed it. A copy is claimed by whoever claims its first, and
    // by every representative from its first on that matches it. Kinds are numbered in the order of their first
    // vertices, so walking kinds walks those vertices in order.
    kx::vector<std::uint32_t> kindOf;
    std::size_t kinds = numberBitEqualVertices(vertices, kindOf);
    const std::size_t count = kindOf.size();
    if (count == 0)
        return removed;
    const kx::vector<VertexColumn> columns = vertexColumns(vertices);
    if (tolerance == std::numeric_limits<float>::infinity())
        kinds = separateCopiesMatchingNoCopy(columns, stride, tolerance, kindOf, kinds);
    kx::vector<std::uint32_t> firstOfKind(kinds, kNone);
    kx::vector<std::uint32_t> lastOfKind(kinds);
    for (std::size_t v = 0; v < count; ++v) {
        const std::uint32_t k = kindOf.data()[v];
        if (firstOfKind.data()[k] == kNone)
            firstOfKind.data()[k] = static_cast<std::uint32_t>(v);
        lastOfKind.data()[k] = static_cast<std::uint32_t>(v);
    }

    // claims[k]: how often the first vertex of kind k was claimed; claimer[k]: the kind whose first claimed it last.
    // A kind that is never claimed is searched, and then it is known whether it matches itself.
    kx::vector<std::uint32_t> claims(kinds, 0);
    kx::vector<std::uint32_t> claimer(kinds, kNone);
    kx::vector<std::uint8_t> matchesSelf(kinds, 0);
    const std::optional<WeldPartners> partners = findWeldPartners(columns, stride, firstOfKind, tolerance);
    std::optional<VertexKdTree> tree;
    if (!partners)
        tree.emplace(columns, stride, firstOfKind);
    // (kind, representative) for each representative that comes at or after a kind's first vertex, before a copy
    // of it, and matches it.
    kx::vector<std::pair<std::uint32_t, std::uint32_t>> copyClaims;
    const auto hasCopyAfter = [&](std::uint32_t kind, std::uint32_t representative) {
        return lastOfKind.data()[kind] > firstOfKind.data()[representative];
    };
    kx::vector<float> row(stride);
    kx::vector<std::uint32_t> found;
    std::uint32_t merges = 0;
    for (std::uint32_t k = 0; k < kinds; ++k) {
        if (claims.data()[k])
            continue;
        gatherRow(columns, firstOfKind.data()[k], row.data());
        matchesSelf.data()[k] = matchesItself(row.data(), stride, tolerance);
        const auto claim = [&](std::uint32_t other) {
            if (other > k) {
                // A vertex an earlier representative claimed is claimed again: the later claim wins.
                ++claims.data()[other];
                claimer.data()[other] = k;
                ++merges;
            }
        };
        if (matchesSelf.data()[k] && hasCopyAfter(k, k))
            copyClaims.emplace_back(k, k);
        if (partners) {
            for (std::uint32_t other : partners->of(k))
                claim(other);
        } else {
            found.clear();
            tree->findWithin(row.data(), tolerance, found);
            for (std::uint32_t other : found) {
                claim(other);
                if (other < k && hasCopyAfter(other, k))
                    copyClaims.emplace_back(other, k);
            }
        }
    }
    if (partners) {  // the partners of a kind are its later ones: the representatives among them are known now
        for (std::uint32_t k = 0; k < kinds; ++k)
            if (hasCopyAfter(k, k))
                for (std::uint32_t other : partners->of(k))
                    if (!claims.data()[other] && hasCopyAfter(k, other))
                        copyClaims.emplace_back(k, other);
    }
    std::sort(copyClaims.begin(), copyClaims.end());

    // One walk in vertex order: a vertex stays unless it was claimed or is a copy of a kind that matches itself;
    // representatives come before the vertices they take, so their new numbers are known. kindOf[v] becomes v's new
    // number, and newNumberOfFirst[k] that of kind k's first vertex.
    kx::vector<std::uint32_t> newNumberOfFirst(kinds, kNone);
    kx::vector<std::uint8_t> keep(count, 0);
    std::uint32_t kept = 0;
    for (std::size_t v = 0; v < count; ++v) {
        const std::uint32_t k = kindOf.data()[v];
        const bool first = firstOfKind.data()[k] == v;
        std::uint32_t representative = claims.data()[k] ? claimer.data()[k] : kNone;
        if (!first) {
            // The representatives from the first on that match the kind, those before this copy claiming it too.
            const auto begin = std::lower_bound(copyClaims.begin(), copyClaims.end(), std::pair(k, 0u));
            const auto end = std::partition_point(
                begin, std::upper_bound(begin, copyClaims.end(), std::pair(k, kNone)),
                [&](const std::pair<std::uint32_t, std::uint32_t>& c) { return firstOfKind.data()[c.second] < v; });
            merges += claims.data()[k] + static_cast<std::uint32_t>(end - begin);
            if (end != begin)
                representative = std::prev(end)->second;
        }
        if (representative == kNone) {
            keep.data()[v] = 1;
            kindOf.data()[v] = kept++;
            if (first)
                newNumberOfFirst.data()[k] = kindOf.data()[v];
        } else {
            kindOf.data()[v] = newNumberOfFirst.data()[representative];
        }
    }
    if (merges == 0)
        return removed;
    for (std::uint32_t& index : indices.indices)
        index = kindOf.data()[index];
    keepVertices(vertices, keep, kept);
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
