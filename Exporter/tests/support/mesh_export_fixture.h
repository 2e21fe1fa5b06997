// The common ground of the mesh-export tests: a host scene whose objects the test owns, a model root with a top
// transform, the shared state of the geometry exports, and a captured console; the error list is emptied before
// and after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "class_registry.h"
#include "errors/export_errors.h"
#include "host/scene.h"
#include "host/skin.h"
#include "host/tri_object.h"
#include "meshes/geometry_export.h"
#include "win32/testing/console.h"

namespace test {

class MeshExportFixture : public ::testing::Test {
protected:
    explicit MeshExportFixture(MeshMaterials& materials) : context_{root_, smoother_, bones_, materials} {}

    void SetUp() override {
        exportErrorList().clear();
        win32stub::testing::capture_console_output(true);
        top_ = model::ClassRegistry::instance().create<model::TransformNode>();
        root_.setTransformRoot(top());
    }
    void TearDown() override {
        win32stub::testing::take_console_output();
        win32stub::testing::capture_console_output(false);
        exportErrorList().clear();
    }

    template <class T, class... Args>
    T* own(Args&&... args) {
        auto object = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = object.get();
        objects_.push_back(std::move(object));
        return raw;
    }

    // A node of the mesh with `material`, its object offset 10 along z; under a Skin modifier when one is given.
    INode* meshNode(const char16_t* name, const Mesh& mesh, Mtl* material,
                    hoststub::SkinModifier* skin = nullptr) {
        Object* object = own<TriObject>(mesh);
        if (skin) {
            auto* derived = own<IDerivedObject>(object);
            derived->AddModifier(skin);
            object = derived;
        }
        INode* node = scene_.create_node(name);
        node->SetObjectRef(object);
        node->SetMtl(material);
        node->SetObjectOffset(TransMatrix(Point3(0, 0, 10)));
        return node;
    }

    model::Ref<model::Node> top() const { return model::Ref<model::Node>(top_.get()); }

    hoststub::Scene scene_;
    std::vector<std::unique_ptr<Animatable>> objects_;
    model::RootNode root_;
    NormalSmoother smoother_;
    BonesRegistry bones_;
    GeometryExport context_;
    model::Ref<model::TransformNode> top_;
};

}  // namespace test
