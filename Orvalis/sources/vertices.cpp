/*
 * Stores a mesh's vertices as one float array per attribute, keyed by semantic, and converts
 * between that layout and interleaved rows. Building from a format creates the empty attributes.
 * setData fills them by striding through interleaved input. interleave gathers each attribute back
 * into its columns of a row; getInterleaved uses it for the whole mesh and write uses it one block
 * at a time. Most methods take the vertex count from the first attribute in ascending semantic
 * order. checkedVertexCount guards the copies by throwing when any attribute is too short for that
 * count.
 */
#include "vertices.h"

#include <algorithm>
#include <stdexcept>

#include "binary_io.h"
#include "kx/exception.h"
#include "kx/format.h"

namespace model {

// Regroups the flat array vertex by vertex. The vertex count comes from the old size, and each new
// row takes old floats while i < size and zeros after that. Example: size 3 with 6 floats (2
// vertices), resized to 2, gives [a0 a1 b0 b1]; resized to 4, it gives [a0 a1 a2 0 b0 b1 b2 0].
void VertexAttribute::setSize(std::uint32_t n) {
    if (n == size)
        return;
    // When either size is 0 there is no vertex layout to map, so the data is dropped instead of
    // regrouped. This also keeps the division below from dividing by zero.
    if (n == 0 || size == 0) {
        size = n;
        data.clear();
        return;
    }
    // Integer division drops any trailing floats that do not fill a whole vertex.
    const std::size_t vertexCount = data.size() / size;
    kx::vector<float> resized;
    resized.reserve(vertexCount * n);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        for (std::uint32_t i = 0; i < n; ++i)
            resized.push_back(i < size ? data[v * size + i] : 0.0f);
    }
    data = std::move(resized);
    size = n;
}

Vertices::Vertices(const VertexFormat& format) {
    for (std::uint32_t semantic = 0; semantic < kVertexSemanticCount; ++semantic) {
        if (format[semantic] != 0)
            (*this)[semantic].size = format[semantic];
    }
}

// Delegates so that the attribute set and sizes exist before setData runs, because setData only
// fills attributes already present.
Vertices::Vertices(const kx::vector<float>& interleaved, std::uint64_t vertexCount, const VertexFormat& format)
    : Vertices(format) {
    setData(interleaved, vertexCount);
}

const VertexFormat& Vertices::getFormat(VertexFormat& out) const {
    // Resetting first makes semantics without an attribute read 0, the same encoding that
    // hasFormat compares against.
    out = VertexFormat();
    for (const auto& [semantic, attribute] : *this)
        out[semantic] = static_cast<std::uint8_t>(attribute.size);
    return out;
}

bool Vertices::hasFormat(const VertexFormat& format) const {
    // Walks every semantic, not only the present ones, so an attribute the format gives a count of
    // 0 also fails the match.
    for (std::uint32_t semantic = 0; semantic < kVertexSemanticCount; ++semantic) {
        const VertexAttribute* attribute = findAttribute(semantic);
        if ((attribute ? attribute->size : 0u) != format[semantic])
            return false;
    }
    return true;
}

// Floats per interleaved row. Example: sizes 3, 3 and 2 give a stride of 8.
std::uint32_t Vertices::getVertexSize() const {
    std::uint32_t sum = 0;
    for (const auto& entry : *this)
        sum += entry.second.size;
    return sum;
}

std::uint64_t Vertices::getVertexCount() const {
    // Only the first attribute in ascending semantic order is consulted; checkedVertexCount is
    // what catches shorter ones.
    if (empty() || begin()->second.size == 0)
        return 0;
    return begin()->second.data.size() / begin()->second.size;
}

VertexAttribute* Vertices::findAttribute(std::uint32_t semantic) {
    auto it = find(semantic);
    return it == end() ? nullptr : &it->second;
}

const VertexAttribute* Vertices::findAttribute(std::uint32_t semantic) const {
    auto it = find(semantic);
    return it == end() ? nullptr : &it->second;
}

VertexAttribute& Vertices::getAttribute(std::uint32_t semantic) {
    // Routes through the const overload so the lookup and the exception live in one place. The
    // cast only removes the const that the call itself added.
    return const_cast<VertexAttribute&>(static_cast<const Vertices&>(*this).getAttribute(semantic));
}

const VertexAttribute& Vertices::getAttribute(std::uint32_t semantic) const {
    const VertexAttribute* attribute = findAttribute(semantic);
    if (!attribute)
        throw kx::ExtException(format_string("Vertices don't have %s attribute.", getSemanticName(semantic)),
                               __FILE__, __LINE__);
    return *attribute;
}

bool Vertices::append(const Vertices& other) {
    // Equal counts, plus each of our semantics found in other at the same size, mean both hold
    // exactly the same semantics.
    if (size() != other.size())
        return false;
    for (const auto& [semantic, attribute] : *this) {
        const VertexAttribute* theirs = other.findAttribute(semantic);
        if (!theirs || theirs->size != attribute.size)
            return false;
    }
    // All checks finish before the first insert, so a mismatch found late cannot leave some
    // attributes longer than others.
    for (auto& [semantic, attribute] : *this) {
        // This lookup cannot fail, because the first loop found every semantic in other.
        const kx::vector<float>& source = other.findAttribute(semantic)->data;
        attribute.data.insert(attribute.data.end(), source.begin(), source.end());
    }
    return true;
}

std::optional<Vertices> Vertices::extract(const VertexFormat& format) const {
    // Starts empty, so attributes the format does not list are left out; each attribute copied in
    // brings its data as well as its size.
    Vertices result;
    for (std::uint32_t semantic = 0; semantic < kVertexSemanticCount; ++semantic) {
        if (format[semantic] == 0)
            continue;
        const VertexAttribute* attribute = findAttribute(semantic);
        if (!attribute || attribute->size != format[semantic])
            return std::nullopt;
        result[semantic] = *attribute;
    }
    return result;
}

std::uint64_t Vertices::checkedVertexCount() const {
    // Example: a first attribute of size 3 with 30 floats gives a count of 10. An attribute of
    // size 2 then needs at least 20 floats, or the call throws.
    const std::uint64_t count = getVertexCount();
    for (const auto& entry : *this) {
        if (entry.second.data.size() < count * entry.second.size)
            throw std::out_of_range("invalid vector subscript");
    }
    return count;
}

namespace {

// Copies one attribute's values into its column of interleaved rows.
template <std::uint32_t Size>
void copyColumn(const float* from, std::uint64_t count, std::uint32_t size, float* to, std::uint32_t stride) {
    // Known sizes copy without a call per vertex.
    const std::uint32_t n = Size ? Size : size;
    for (std::uint64_t v = 0; v < count; ++v, from += n, to += stride)
        for (std::uint32_t k = 0; k < n; ++k)
            to[k] = from[k];
}

}  // namespace

// Each attribute fills its own columns of every row: offset is the column where it starts and
// stride is the row length. Example: sizes 3 and 2 give a stride of 5; the first attribute writes
// floats 0 to 2 of each row and the second writes floats 3 to 4. Each attribute must hold at least
// first + count vertices; both callers check the count first.
void Vertices::interleave(std::uint64_t first, std::uint64_t count, float* out) const {
    const std::uint32_t stride = getVertexSize();
    std::uint64_t offset = 0;
    for (const auto& entry : *this) {
        const std::uint32_t size = entry.second.size;
        const float* from = entry.second.data.data() + first * size;
        float* to = out + offset;
        // Sizes 1 to 4 use an instantiation with a compile-time inner length; other sizes use Size
        // 0, which reads the size at run time.
        switch (size) {
        case 1: copyColumn<1>(from, count, size, to, stride); break;
        case 2: copyColumn<2>(from, count, size, to, stride); break;
        case 3: copyColumn<3>(from, count, size, to, stride); break;
        case 4: copyColumn<4>(from, count, size, to, stride); break;
        default: copyColumn<0>(from, count, size, to, stride); break;
        }
        offset += size;
    }
}

kx::vector<float> Vertices::getInterleaved() const {
    const std::uint64_t count = checkedVertexCount();
    // The columns of all attributes together cover the whole stride, so interleave writes every
    // float of the buffer.
    kx::vector<float> out(count * getVertexSize());
    interleave(0, count, out.data());
    return out;
}

void Vertices::setData(const kx::vector<float>& interleaved, std::uint64_t vertexCount) {
    const std::uint32_t stride = getVertexSize();
    // The input must hold at least vertexCount full rows; any floats after them are ignored.
    if (interleaved.size() < vertexCount * stride)
        throw std::out_of_range("invalid vector subscript");
    std::uint64_t offset = 0;
    for (auto& entry : *this) {
        const std::uint32_t size = entry.second.size;
        kx::vector<float>& data = entry.second.data;
        data.resize(vertexCount * size);
        const float* from = interleaved.data() + offset;
        float* to = data.data();
        // Reads the input stride floats apart and writes the output size floats apart, the reverse
        // of interleave.
        for (std::uint64_t v = 0; v < vertexCount; ++v, from += stride, to += size)
            std::copy_n(from, size, to);
        offset += size;
    }
}

bool Vertices::isValid() const {
    for (const auto& entry : *this) {
        const VertexAttribute& attribute = entry.second;
        if (attribute.data.empty())
            continue;
        // Data not divisible by its size would leave a partial vertex. Empty data passes whatever
        // its size.
        if (attribute.size == 0 || attribute.data.size() % attribute.size != 0)
            return false;
    }
    return true;
}

void Vertices::write(io::IBinaryFileW& out) const {
    if (!isValid())
        throw kx::ExtException("Vertex data is invalid.", __FILE__, __LINE__);
    // Validation and the count check run before the open test, so bad data throws even on a closed
    // stream.
    const std::uint64_t count = checkedVertexCount();
    // No time goes into interleaving for a stream that keeps nothing.
    if (!out.isOpen())
        return;
    const std::uint32_t stride = getVertexSize();
    io::writeUInt32(out, static_cast<std::uint32_t>(count));
    // With no vertices the header records a stride of 0, so an empty mesh writes the same two
    // words whatever its attributes.
    io::writeUInt32(out, count == 0 ? 0u : stride);
    // A stride of 0 leaves no payload to write, and returning here keeps the division below from
    // dividing by zero.
    if (stride == 0)
        return;
    // A block at a time: interleaving the whole mesh first would copy it once more. A block stays within
    // the first-level cache while each attribute is gathered into it.
    constexpr std::uint64_t kBlockBytes = 16 * 1024;
    // Example: a stride of 8 is 32 bytes per vertex, so 16384 / 32 = 512 vertices per block. max
    // keeps at least one vertex per block when a row is larger than 16 KiB.
    const std::uint64_t blockVertices = std::max<std::uint64_t>(1, kBlockBytes / (stride * sizeof(float)));
    // Sized to the smaller of one block and the whole mesh, so a small mesh does not allocate a
    // full block.
    kx::vector<float> block(std::min(count, blockVertices) * stride);
    for (std::uint64_t first = 0; first < count; first += blockVertices) {
        // The last block may be partial; only its n rows are interleaved and written.
        const std::uint64_t n = std::min(blockVertices, count - first);
        interleave(first, n, block.data());
        out.write(block.data(), n * stride * sizeof(float));
    }
}

}  // namespace model
