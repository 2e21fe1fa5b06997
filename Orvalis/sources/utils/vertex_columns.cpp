/*
 * Finds bit-equal vertices, tests whether de-duplication could change a mesh, views attributes as
 * columns of the interleaved rows and compacts vertices, all while reading each attribute's array
 * in place. numberBitEqualVertices hands the arrays to the library as separate streams when it can
 * take them and falls back to an interleaved copy otherwise. knownFreeOfDuplicates builds on that
 * numbering and answers false whenever the same stream limits rule out the in-place path.
 */
#include "utils/vertex_columns.h"

#include <algorithm>
#include <cstring>

#include <meshoptimizer.h>

#include "utils/vertex_remap.h"

namespace model {

namespace {

// What the library takes in one call.
constexpr std::size_t kLibraryStreamLimit = 16;
// The largest per-vertex byte stride of one stream; an attribute wider than 64 floats sends the
// numbering to the interleaved path.
constexpr std::size_t kLibraryStreamSize = 256;

// Compares vertices a and b attribute by attribute; an attribute of size 0 compares equal, so only
// the others decide.
bool bitEqual(const Vertices& vertices, std::size_t a, std::size_t b) {
    for (const auto& entry : vertices) {
        const std::size_t size = entry.second.size;
        const float* data = entry.second.data.data();
        if (std::memcmp(data + a * size, data + b * size, size * sizeof(float)) != 0)
            return false;
    }
    return true;
}

// The attribute arrays as the library's streams; false when it cannot take them all in one call.
bool libraryStreams(const Vertices& vertices, kx::vector<meshopt_Stream>& streams) {
    // Attributes of size 0 add no stream; entries are appended, so streams should start empty for
    // the limit checks to count only these.
    for (const auto& entry : vertices) {
        const std::size_t bytes = entry.second.size * sizeof(float);
        if (bytes != 0)
            streams.push_back({entry.second.data.data(), bytes, bytes});
    }
    return !streams.empty() && streams.size() <= kLibraryStreamLimit &&
           std::all_of(streams.begin(), streams.end(),
                       [](const meshopt_Stream& stream) { return stream.size <= kLibraryStreamSize; });
}

}  // namespace

std::size_t numberBitEqualVertices(const Vertices& vertices, kx::vector<std::uint32_t>& numbers) {
    const std::uint64_t count = vertices.checkedVertexCount();
    numbers.resize(count);
    // The library numbers whole triangles' worth of vertices only; the last one or two are compared by hand.
    const std::size_t whole = count - count % 3;
    std::size_t next = 0;
    if (whole != 0) {
        kx::vector<meshopt_Stream> streams;
        if (libraryStreams(vertices, streams)) {
            // With no index list and indexCount equal to the vertex count, new numbers follow
            // vertex order, as in the fallback and the hand loop.
            next = meshopt_generateVertexRemapMulti(numbers.data(), nullptr, whole, whole, streams.data(),
                                                    streams.size());
        } else {
            const kx::vector<float> rows = vertices.getInterleaved();
            next = generateExactRemap(numbers.data(), nullptr, whole, rows.data(), whole,
                                      std::size_t(vertices.getVertexSize()) * sizeof(float));
        }
    }
    for (std::size_t last = whole; last < count; ++last) {
        std::size_t equal = 0;
        // Linear scan for the first earlier bit-equal vertex; it already holds the shared number,
        // so reusing it keeps new numbers in vertex order.
        while (equal < last && !bitEqual(vertices, equal, last))
            ++equal;
        numbers.data()[last] = equal < last ? numbers.data()[equal] : static_cast<std::uint32_t>(next++);
    }
    return next;
}

bool knownFreeOfDuplicates(const Vertices& vertices, const kx::vector<std::uint32_t>& indices) {
    const std::uint64_t count = vertices.getVertexCount();
    if (count == 0 || indices.empty())
        return false;
    for (const auto& entry : vertices) {
        // An attribute array shorter than count vertices cannot be read in place, so the answer is
        // false.
        if (entry.second.data.size() < count * entry.second.size)
            return false;
    }
    kx::vector<meshopt_Stream> streams;
    if (!libraryStreams(vertices, streams))
        return false;
    kx::vector<std::uint8_t> used(count, 0);
    for (std::uint32_t index : indices) {
        if (index >= count)
            return false;
        used.data()[index] = 1;
    }
    // An unused vertex would be dropped by de-duplication, so its presence alone means the mesh
    // would change.
    if (std::find(used.begin(), used.end(), std::uint8_t{0}) != used.end())
        return false;
    // Every vertex is used, so numbering them in vertex order finds the same copies as numbering by first use.
    kx::vector<std::uint32_t> numbers;
    return numberBitEqualVertices(vertices, numbers) == count;
}

kx::vector<VertexColumn> vertexColumns(const Vertices& vertices) {
    kx::vector<VertexColumn> columns;
    std::uint32_t offset = 0;
    for (const auto& entry : vertices) {
        // Offsets accumulate sizes: attributes of 3, 3 and 2 floats get offsets 0, 3 and 6 in an
        // 8-float row.
        columns.push_back({entry.second.data.data(), entry.second.size, offset});
        offset += entry.second.size;
    }
    return columns;
}

void keepVertices(Vertices& vertices, const kx::vector<std::uint8_t>& keep, std::uint64_t keptCount) {
    for (auto& entry : vertices) {
        const std::uint32_t size = entry.second.size;
        float* data = entry.second.data.data();
        // Kept vertices only move down, so one forward pass compacts in place.
        float* to = data;
        for (std::size_t v = 0; v < keep.size(); ++v) {
            if (keep.data()[v]) {
                const float* from = data + v * size;
                if (from != to)
                    std::copy_n(from, size, to);
                to += size;
            }
        }
        // keptCount must equal the number of set flags; the resize then cuts off the stale tail
        // left behind the compacted data.
        entry.second.data.resize(keptCount * size);
    }
}

}  // namespace model
