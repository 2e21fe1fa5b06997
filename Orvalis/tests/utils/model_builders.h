// Builders of small models for the pass tests.
#pragma once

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

}  // namespace test
