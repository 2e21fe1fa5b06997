// model::Vertices: the vertex data of a mesh, one float array per attribute, kept as an ordered map from
// vertex semantic to attribute and iterated in ascending semantic order. The vertex count is that of the
// first attribute. Interleaved forms take each vertex's floats in semantic order. Misuse throws:
// kx::ExtException for an absent attribute or invalid data on write, std::out_of_range for short data.
#pragma once

#include <boost/container/flat_map.hpp>
#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "binary_file.h"
#include "kx/containers.h"
#include "material.h"
#include "vertex_semantic.h"

namespace model {

struct VertexAttribute {
    // Keeps each vertex's first n floats, or pads it with zeros; 0 empties the attribute.
    void setSize(std::uint32_t n);

    kx::vector<float> data;
    std::uint32_t size = 0;  // floats per vertex
};

// Flat, and up to kInlineAttributes inside the owner: a pass over many meshes finds a mesh's attributes with its
// node, without a hop to a block of their own. Inserting or erasing an attribute moves the others: a reference
// to one does not outlive that.
inline constexpr std::size_t kInlineAttributes = 5;
using VertexAttributeMap = boost::container::flat_map<
    std::uint32_t, VertexAttribute, std::less<std::uint32_t>,
    boost::container::small_vector<std::pair<std::uint32_t, VertexAttribute>, kInlineAttributes,
                                   kx::allocator<std::pair<std::uint32_t, VertexAttribute>>>>;

class Vertices : public VertexAttributeMap {
public:
    Vertices() = default;
    // One empty attribute per non-zero count.
    explicit Vertices(const VertexFormat& format);
    Vertices(const kx::vector<float>& interleaved, std::uint64_t vertexCount, const VertexFormat& format);

    const VertexFormat& getFormat(VertexFormat& out) const;
    bool hasFormat(const VertexFormat& format) const;
    std::uint32_t getVertexSize() const;
    // From the first attribute; 0 without attributes or when its size is 0.
    std::uint64_t getVertexCount() const;
    // The same; an attribute too short for it throws std::out_of_range.
    std::uint64_t checkedVertexCount() const;

    VertexAttribute* findAttribute(std::uint32_t semantic);
    const VertexAttribute* findAttribute(std::uint32_t semantic) const;
    // Absent: kx::ExtException "Vertices don't have <name> attribute.".
    VertexAttribute& getAttribute(std::uint32_t semantic);
    const VertexAttribute& getAttribute(std::uint32_t semantic) const;

    // False and nothing changed unless both hold the same semantics at the same sizes.
    bool append(const Vertices& other);
    // The attributes the format lists, each with exactly its count; no value when one is missing or differs.
    std::optional<Vertices> extract(const VertexFormat& format) const;
    kx::vector<float> getInterleaved() const;
    // Replaces every attribute's data from interleaved floats, keeping the attribute set and sizes.
    void setData(const kx::vector<float>& interleaved, std::uint64_t vertexCount);
    // Every attribute with data has a size and a whole number of vertices.
    bool isValid() const;
    // u32 vertex count, u32 floats per vertex, the interleaved floats; nothing to a stream that is not open.
    void write(io::IBinaryFileW& out) const;

private:
    // Vertices [first, first + count) as interleaved rows.
    void interleave(std::uint64_t first, std::uint64_t count, float* out) const;
};

}  // namespace model
