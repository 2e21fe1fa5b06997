// Builders of vertex formats, vertex sets and materials for the mesh-node tests.
#pragma once

#include <initializer_list>
#include <utility>

#include "material.h"
#include "vertices.h"

namespace test {

// One attribute for vertices(): its semantic slot, the size per vertex and the flat data.
struct AttributeData {
    uint32_t semantic;
    uint32_t size;
    std::initializer_list<float> data;
};

// A later entry with the same semantic replaces an earlier one's size and data; unlisted semantics
// are left as default-constructed.
inline model::Vertices vertices(std::initializer_list<AttributeData> attributes) {
    model::Vertices v;
    for (const AttributeData& a : attributes) {
        v[a.semantic].size = a.size;
        v[a.semantic].data.assign(a.data.begin(), a.data.end());
    }
    return v;
}

// Sets the count of each listed semantic; repeating a semantic keeps the last count.
inline model::VertexFormat format(std::initializer_list<std::pair<uint32_t, uint8_t>> counts) {
    model::VertexFormat f;
    for (const auto& [semantic, count] : counts)
        f[semantic] = count;
    return f;
}

// A new properties set whose only change from default is the given vertex format.
inline kx::Ptr<model::PropertiesSet> material(const model::VertexFormat& f) {
    kx::Ptr<model::PropertiesSet> m(new model::PropertiesSet);
    m->vertexFormat = f;
    return m;
}

// Copies into a std::vector for comparisons in tests.
inline std::vector<float> floats(const kx::vector<float>& v) { return {v.begin(), v.end()}; }

}  // namespace test
