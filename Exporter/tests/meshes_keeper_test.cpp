/*
 * Runs exportGeometryNode with the real MtlKeeper behind KeeperMaterials, and checks that a
 * Standard material carrying an empty material attribute is converted into one render node with a
 * material. The fixture's members are declared in the order they need each other: keeper_ before
 * materials_, and root_, smoother_, bones_ and materials_ before context_, which is built from
 * them.
 */
#include <gtest/gtest.h>

#include "class_registry.h"
#include "host/scene.h"
#include "host/tri_object.h"
#include "materials/mtl_keeper.h"
#include "meshes/geometry_dispatch.h"
#include "meshes/keeper_materials.h"
#include "support/test_material_attrib.h"
#include "support/user_text_fixture.h"

namespace {

// The geometry export over the real material keeper.
class KeeperGeometryTest : public UserTextTest {
protected:
    hoststub::Scene scene_;
    MtlKeeper keeper_;
    KeeperMaterials materials_{keeper_};
    model::RootNode root_;
    NormalSmoother smoother_;
    BonesRegistry bones_;
    GeometryExport context_{root_, smoother_, bones_, materials_};
};

TEST_F(KeeperGeometryTest, AConvertedMaterialGivesOneRenderNode) {
    auto top = model::ClassRegistry::instance().create<model::TransformNode>();
    root_.setTransformRoot(model::Ref<model::Node>(top.get()));
    Mtl* material = scene_.create_material(u"Paint", STANDARD_MTL_CLASS_ID);
    // An attribute with no values is enough for the keeper to convert the material.
    attachMaterialAttrib(material, {});
    Mesh mesh;
    mesh.setNumVerts(3);
    mesh.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
    mesh.setNumFaces(1);
    mesh.faces[0].setVerts(0, 1, 2);
    mesh.faces[0].setSmGroup(1);
    TriObject object(mesh);
    INode* node = scene_.create_node(u"Panel");
    node->SetObjectRef(&object);
    node->SetMtl(material);
    NodeParams params;
    // An empty SkinBox, since the node has no skin.
    exportGeometryNode(context_, model::Ref<model::Node>(top.get()), node, &object, params, 0, SkinBox{});
    ASSERT_TRUE(exportErrorList().empty()) << exportErrorList().front();
    ASSERT_EQ(root_.renderNodes.size(), 1u);
    EXPECT_EQ(root_.renderNodes[0]->getType(), model::NodeType::RenderNode);
    EXPECT_EQ(root_.renderNodes[0]->getNumFaces(), 1u);
    EXPECT_NE(root_.renderNodes[0]->getMaterial().get(), nullptr);
}

}  // namespace
