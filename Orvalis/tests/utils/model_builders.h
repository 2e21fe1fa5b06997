// Builders of small models for the pass tests.
#pragma once

#include <array>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "../test_meshes.h"
#include "../test_nodes.h"
#include "class_registry.h"
#include "nodes/fake_lights.h"
#include "nodes/render_node.h"
#include "nodes/root_node.h"
#include "nodes/shell_node.h"

namespace test {

// A root with a transform root; the hierarchy is unlinked when the builder goes.
struct ModelBuilder {
    ModelBuilder() {
        root = make<model::RootNode>();
        top = make<model::Node>();
        root->setTransformRoot(top);
    }
    ~ModelBuilder() { unlinkTree(top); }

    model::Ref<model::Node> child(const model::Ref<model::Node>& parent, model::Ref<model::Node> node) {
        parent->insert(node, nullptr);
        return node;
    }

    // A render node with the material, geometry taken as it is, one part under control.
    template <class T = model::RenderNode>
    model::Ref<T> render(const kx::Ptr<model::PropertiesSet>& material, const model::Vertices& vertices,
                         std::vector<uint32_t> indices, model::Ref<model::Node> control = nullptr,
                         uint32_t kind = 5) {
        auto node = make<T>();
        node->setMaterial(material);
        node->vertices = vertices;
        node->indexData = model::Indices(kind, kx::vector<uint32_t>(indices.begin(), indices.end()));
        if constexpr (std::is_base_of_v<model::RenderNode, T>)
            node->parts[0].controlNode = control ? control : top;
        root->addRenderNode(node);
        return node;
    }

    model::Ref<model::ShellNode> shell(const model::Vertices& vertices, std::vector<uint32_t> indices) {
        auto node = make<model::ShellNode>();
        node->vertices = vertices;
        vertices.getFormat(node->vertexFormat);
        node->indexData = model::Indices(5, kx::vector<uint32_t>(indices.begin(), indices.end()));
        node->controlNode = top;
        root->addShellNode(node);
        return node;
    }

    model::Ref<model::RootNode> root;
    model::Ref<model::Node> top;
};

inline std::vector<uint32_t> list(const kx::vector<uint32_t>& v) { return {v.begin(), v.end()}; }

// Rows of five floats (a position and a texture set) for the weld: a square lattice of side by side points on y = 0,
// 30 tolerances apart from the origin, then a crowd about the point 800 tolerances from the origin on every axis,
// each crowd row given as its five floats' offsets in tolerances from that point and (0.5, 0.5). The lattice is
// dense enough for the weld's grid to take its narrowest cells, 40 tolerances wide from the origin, so the crowd
// spreads over a corner of eight cells.
inline std::vector<float> crowdOverLattice(int side, float tolerance, const std::vector<std::array<float, 5>>& crowd) {
    std::vector<float> rows;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            rows.insert(rows.end(), {30.0f * tolerance * float(i), 0.0f, 30.0f * tolerance * float(j),
                                     float(i) / float(side), float(j) / float(side)});
    const float centre = 800.0f * tolerance;
    for (const std::array<float, 5>& offsets : crowd)
        rows.insert(rows.end(), {centre + offsets[0] * tolerance, centre + offsets[1] * tolerance,
                                 centre + offsets[2] * tolerance, 0.5f + offsets[3] * tolerance,
                                 0.5f + offsets[4] * tolerance});
    return rows;
}

}  // namespace test
