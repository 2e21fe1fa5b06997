// Helpers of the writer tests: write a model through the version-10 writer and read it back with the
// independent reader, and small model pieces that many tests need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../test_nodes.h"
#include "class_registry.h"
#include "io/10/class_writer10.h"
#include "kx/exception.h"
#include "material.h"
#include "nodes/root_node.h"
#include "properties.h"
#include "uvk_reader.h"

namespace test {

inline std::vector<std::uint8_t> writeModel(const model::RootNode& root) {
    model::ClassWriter10 writer;
    kx::vector<std::uint8_t> out;
    writer.write(&root, out);
    return {out.begin(), out.end()};
}

inline uvk_test::File writeAndRead(const model::RootNode& root) { return uvk_test::readFile(writeModel(root)); }

// The message of what writing throws; "" when it succeeds.
template <class Exception>
std::string writeError(const model::RootNode& root) {
    try {
        writeModel(root);
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

inline kx::Ptr<model::PropertiesSet> makeMaterial(const char* name = "steel") {
    kx::Ptr<model::PropertiesSet> material(new model::PropertiesSet());
    material->setName(name);
    return material;
}

template <class P, class V>
model::Ref<model::IProperty> makeProperty(const char* name, V value) {
    auto property = make<P>();
    property->name = name;
    property->value = value;
    return property;
}

// A root whose hierarchy is one plain node named "top".
struct ModelFixture {
    ModelFixture() {
        top = make<model::Node>();
        top->setName("top");
        root->setTransformRoot(top);
    }

    // A render node of one triangle over POSITION0, controlled by the given node (top when null).
    model::Ref<model::RenderNode> addRenderNode(const char* name, model::MaterialPtr material,
                                                model::Ref<model::Node> control = {}) {
        auto node = make<model::RenderNode>();
        node->setName(name);
        node->setMaterial(material);
        node->parts[0].controlNode = control ? control : top;
        node->vertices = triangle();
        node->indexData = model::Indices(model::PrimitiveKind::Triangles, {0, 1, 2});
        root->addRenderNode(node);
        return node;
    }

    static model::Vertices triangle() {
        model::VertexFormat format;
        format[0] = 3;
        return model::Vertices({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3, format);
    }

    model::Ref<model::RootNode> root = make<model::RootNode>();
    model::Ref<model::Node> top;
};

}  // namespace test
