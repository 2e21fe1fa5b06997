/*
 * Merges byte-identical vertices of mesh render nodes and shell nodes. Each node is first checked
 * in place; only when duplicates or unused vertices may exist is an interleaved working copy made,
 * renumbered by the library or by the map-based pass, rebuilt into new index and vertex arrays and
 * written back to the node. The two workers run in turn over the root and their counts are summed.
 */
#include "utils/vertex_remap.h"

#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include <meshoptimizer.h>

#include "utils/vertex_columns.h"

namespace model {

namespace {

constexpr std::uint32_t kUnused = ~0u;
// The library refuses larger vertices.
constexpr std::uint32_t kLibraryVertexLimit = 256;

// The library's remap for vertices it cannot take: new numbers in order of first use, equal bytes sharing one.
std::uint32_t generateOwnRemap(std::uint32_t* remap, const std::uint32_t* indices, std::size_t indexCount,
                               const float* vertices, std::size_t vertexCount, std::size_t vertexSize) {
    const auto* bytes = reinterpret_cast<const char*>(vertices);
    // Keys view the vertex bytes in place, so the vertices buffer must outlive the map, which
    // holds within this call.
    std::unordered_map<std::string_view, std::uint32_t> seen;
    std::fill(remap, remap + vertexCount, kUnused);
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < indexCount; ++i) {
        const std::uint32_t index = indices ? indices[i] : static_cast<std::uint32_t>(i);
        // A vertex used again already has its number; skipping it avoids a second lookup.
        if (remap[index] != kUnused)
            continue;
        // try_emplace offers next as the number; an existing equal byte string keeps its own, and
        // only a new one advances next.
        auto [entry, added] = seen.try_emplace(std::string_view(bytes + index * vertexSize, vertexSize), next);
        remap[index] = entry->second;
        if (added)
            ++next;
    }
    return next;
}

template <class Mesh>
void applyRemap(RemapMesh& mesh, Mesh& node) {
    // An unchanged mesh leaves the node's buffers untouched; otherwise mesh.indices is moved out,
    // so the working copy is spent afterwards.
    if (!mesh.changed)
        return;
    node.getVertices().setData(mesh.vertices, mesh.vertexCount);
    node.getIndices().indices = std::move(mesh.indices);
}

RemapMesh makeRemapMesh(const Vertices& vertices, const Indices& indices) {
    RemapMesh mesh;
    mesh.indices = indices.indices;
    mesh.vertices = vertices.getInterleaved();
    mesh.vertexCount = static_cast<std::uint32_t>(vertices.getVertexCount());
    // vertexSize is in bytes: 12 floats a vertex give 48.
    mesh.vertexSize = vertices.getVertexSize() * static_cast<std::uint32_t>(sizeof(float));
    return mesh;
}

// Shells expose their buffers as members; this gives them the mesh nodes' accessors.
struct ShellMesh {
    // A reference, so the shell must outlive this wrapper, and writes through the accessors go to
    // the shell's own members.
    ShellNode& node;
    Vertices& getVertices() { return node.vertices; }
    Indices& getIndices() { return node.indexData; }
};

}  // namespace

std::size_t generateExactRemap(std::uint32_t* remap, const std::uint32_t* indices, std::size_t indexCount,
                               const float* vertices, std::size_t vertexCount, std::size_t vertexSize) {
    // Both paths return how many numbers were given and leave unused vertices at ~0u, so callers
    // need not know which one ran.
    if (vertexSize <= kLibraryVertexLimit)
        return meshopt_generateVertexRemap(remap, indices, indexCount, vertices, vertexCount, vertexSize);
    return generateOwnRemap(remap, indices, indexCount, vertices, vertexCount, vertexSize);
}

std::pair<std::uint32_t, std::uint32_t> remapDuplicateVertices(RemapMesh& mesh) {
    const std::size_t vertexCount = mesh.vertexCount;
    if (vertexCount == 0)
        throw std::out_of_range("invalid vector subscript");
    for (std::uint32_t index : mesh.indices) {
        if (index >= vertexCount)
            throw std::out_of_range("invalid vector subscript");
    }
    const std::size_t floatsPerVertex = mesh.vertexSize / sizeof(float);
    // A vertex array shorter than vertexCount rows would be read past its end by the remap passes.
    if (mesh.vertices.size() < vertexCount * floatsPerVertex)
        throw std::out_of_range("invalid vector subscript");

    // The library takes whole triangles only: a line list is padded with its last index, which changes
    // neither the numbering nor the leading part of the remapped list.
    const std::size_t indexCount = mesh.indices.size();
    // An empty list is passed as allocated memory: the library reads a null list as "no index list".
    const bool copied = indexCount % 3 != 0 || indexCount == 0;
    kx::vector<std::uint32_t> padded;
    if (copied) {
        padded = mesh.indices;
        // Example: the line list 0 1 1 2 becomes 0 1 1 2 2 2; the repeated index adds no new
        // vertex, and its remapped copies are cut off again before the list is stored.
        const std::uint32_t pad = padded.empty() ? 0 : padded.back();
        while (padded.size() % 3 != 0)
            padded.push_back(pad);
        padded.reserve(1);
    }
    const kx::vector<std::uint32_t>& indices = copied ? padded : mesh.indices;

    kx::vector<std::uint32_t> remap(vertexCount);
    const std::size_t unique = generateExactRemap(remap.data(), indices.data(), indices.size(), mesh.vertices.data(),
                                                  vertexCount, mesh.vertexSize);
    // No vertex merged or unused, so mesh.changed stays false and the node keeps its buffers. An
    // empty index list gives 0 numbers, so every vertex counts as removed.
    if (unique >= vertexCount)
        return {0, 0};

    kx::vector<std::uint32_t> newIndices(indices.size());
    kx::vector<float> newVertices(unique * floatsPerVertex);
    if (!indices.empty())
        meshopt_remapIndexBuffer(newIndices.data(), indices.data(), indices.size(), remap.data());
    if (mesh.vertexSize <= kLibraryVertexLimit) {
        meshopt_remapVertexBuffer(newVertices.data(), mesh.vertices.data(), vertexCount, mesh.vertexSize,
                                  remap.data());
    } else {
        for (std::size_t v = 0; v < vertexCount; ++v) {
            // Vertices no index uses carry kUnused and are not copied, as the library's vertex
            // remap also skips them.
            if (remap.data()[v] != kUnused)
                std::memcpy(newVertices.data() + std::size_t(remap.data()[v]) * floatsPerVertex,
                            mesh.vertices.data() + v * floatsPerVertex, mesh.vertexSize);
        }
    }
    // Drops the padding added for a line list; the padded part always follows the original
    // indices.
    newIndices.resize(indexCount);

    // The removed count covers both duplicates and unused vertices: 10 vertices with 7 numbers
    // report 3.
    const auto removed = static_cast<std::uint32_t>(vertexCount - unique);
    mesh.indices = std::move(newIndices);
    mesh.vertices = std::move(newVertices);
    mesh.vertexCount = static_cast<std::uint32_t>(unique);
    mesh.changed = true;
    return {removed, 0};
}

void RemapWorkerRenderNode::process(BaseMeshRenderNode& node) {
    // The weld leaves most meshes without copies: those need no working copy to find it out.
    if (knownFreeOfDuplicates(node.getVertices(), node.getIndices().indices)) {
        add(0, 0);
        return;
    }
    RemapMesh mesh = makeRemapMesh(node.getVertices(), node.getIndices());
    const auto [vertices, indices] = remapDuplicateVertices(mesh);
    applyRemap(mesh, node);
    add(vertices, indices);
}

void RemapWorkerShellNode::process(ShellNode& node) {
    if (knownFreeOfDuplicates(node.vertices, node.indexData.indices)) {
        add(0, 0);
        return;
    }
    RemapMesh mesh = makeRemapMesh(node.vertices, node.indexData);
    const auto [vertices, indices] = remapDuplicateVertices(mesh);
    ShellMesh shell{node};
    applyRemap(mesh, shell);
    add(vertices, indices);
}

std::pair<std::uint32_t, std::uint32_t> removeDuplicateVertices(RootNode* root) {
    // Render nodes are processed first, then shell nodes; each worker keeps its own counters,
    // summed here.
    RemapWorkerRenderNode renderWorker(root);
    runWorker(renderWorker);
    RemapWorkerShellNode shellWorker(root);
    runWorker(shellWorker);
    return {renderWorker.counter1() + shellWorker.counter1(), renderWorker.counter2() + shellWorker.counter2()};
}

}  // namespace model
