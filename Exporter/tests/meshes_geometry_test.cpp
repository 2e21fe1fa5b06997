/*
 * Tests the export of collision shells, water masks and skin weights from host mesh nodes into the
 * model tree. MeshExportTest builds a unit-square node, optionally with a skin modifier, and takes
 * its world-state tri mesh; each test releases that mesh after the export call. Shells land in
 * root_.shellNodes and water masks in root_.renderNodes, each under a control node parented to the
 * fixture's top node, while a skinned node is refused with an entry in the export error list.
 * SkinReadTest drives readSkin over a three-bone skin to check weight dropping, bone byte mapping,
 * the four-bone limit and that every skin interface opened is given back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "class_registry.h"
#include "errors/export_errors.h"
#include "helpers/scene_lookups.h"
#include "kx/exception.h"
#include "host/scene.h"
#include "host/skin.h"
#include "meshes/collision_shell.h"
#include "meshes/skin_reader.h"
#include "meshes/water_mask.h"
#include "support/mesh_export_fixture.h"
#include "win32/testing/console.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Shells and water masks never ask for a material.
class NoMaterials : public MeshMaterials {
public:
    // Records a test failure if any export here asks for a material, and returns an empty pointer
    // so the export can carry on.
    model::MaterialPtr getMaterial(Mtl*, std::uint32_t, const char*, INode*) override {
        ADD_FAILURE() << "a material was asked for";
        return {};
    }
    // Clears out, so any caller sees no texture channels.
    void getTextureChannels(const model::BaseMaterial*, kx::vector<std::uint32_t>& out) override { out.clear(); }
};

class MeshExportTest : public test::MeshExportFixture {
protected:
    MeshExportTest() : MeshExportFixture(materials_) {}

    // A unit square in the XY plane as two faces.
    INode* square(const char16_t* name, bool skinned = false) {
        // Faces (0, 1, 2) and (0, 2, 3) both wind counter-clockwise seen from +Z.
        Mesh mesh;
        mesh.setNumVerts(4);
        mesh.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
        mesh.setNumFaces(2);
        mesh.faces[0].setVerts(0, 1, 2);
        mesh.faces[1].setVerts(0, 2, 3);
        return meshNode(name, mesh, nullptr, skinned ? own<hoststub::SkinModifier>() : nullptr);
    }

    // The returned ref must be released by the caller; each test calls release once the export is
    // done.
    TriMeshRef meshOf(INode* node) {
        TriMeshRef ref;
        utils::getTriMesh(ref, node->EvalWorldState(0).obj, 0);
        return ref;
    }

    NoMaterials materials_;
};

std::vector<float> floatsOf(const model::Vertices& vertices) {
    const kx::vector<float> interleaved = vertices.getInterleaved();
    return {interleaved.begin(), interleaved.end()};
}

std::vector<std::uint32_t> indicesOf(const model::Indices& indices) {
    return {indices.indices.begin(), indices.indices.end()};
}

// Exports the square twice, the second time mirrored by scale -1 in X, and compares the two
// shells.
TEST_F(MeshExportTest, CollisionShellHoldsOneCornerPerVertexInWindingOrder) {
    for (bool mirrored : {false, true}) {
        INode* node = square(u"shell");
        if (mirrored)
            node->SetNodeTM(0, ScaleMatrix(Point3(-1, 1, 1)));
        TriMeshRef mesh = meshOf(node);
        exportCollisionShell(context_, top(), node, mesh, 0);
        mesh.release();
    }
    ASSERT_EQ(root_.shellNodes.size(), 2u);
    ASSERT_TRUE(exportErrorList().empty());
    for (std::size_t s = 0; s < 2; ++s) {
        auto* shell = dynamic_cast<model::ShellNode*>(root_.shellNodes[s].get());
        ASSERT_NE(shell, nullptr);
        EXPECT_STREQ(shell->getName(), "shell");
        // Corners 2, 1, 0 of each face, in object space.
        EXPECT_EQ(floatsOf(shell->vertices),
                  (std::vector<float>{1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0}));
        // Both shells store corners 2, 1, 0 of each face. The plain shell's indices reverse each
        // triangle and the mirrored one's keep order 0 to 5, so the negative scale flips the
        // winding back.
        EXPECT_EQ(indicesOf(shell->indexData), s == 0 ? (std::vector<std::uint32_t>{2, 1, 0, 5, 4, 3})
                                                      : (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(shell->indexData.kind, model::PrimitiveKind::Triangles);
        auto* transform = dynamic_cast<model::TransformNode*>(shell->getControlNode(0).get());
        ASSERT_NE(transform, nullptr);
        EXPECT_EQ(transform->getParent(), top_.get());
        EXPECT_STREQ(transform->getName(), "shell");
        // The shell's transform moves the object-space origin to (0, 0, 10).
        EXPECT_EQ(osg::Vec3d() * transform->matrix, osg::Vec3d(0, 0, 10));
    }
}

// Two squares each become their own render node flagged as a water mask, with version 1, no
// properties and a material named water_mask_material.
TEST_F(MeshExportTest, WaterMaskIsItsOwnNodeFacingUp) {
    INode* first = square(u"pond");
    INode* second = square(u"lake");
    for (INode* node : {first, second}) {
        TriMeshRef mesh = meshOf(node);
        exportWaterMask(context_, top(), node, mesh, 0);
        mesh.release();
    }
    ASSERT_TRUE(exportErrorList().empty());
    ASSERT_EQ(root_.renderNodes.size(), 2u);
    auto* pond = dynamic_cast<model::RenderNode*>(root_.renderNodes[0].get());
    ASSERT_NE(pond, nullptr);
    EXPECT_STREQ(pond->getName(), "pond");
    EXPECT_EQ(pond->waterMask, 1u);
    EXPECT_EQ(pond->getVersion(), 1u);
    // Seven floats per vertex, matching the vertex size checked below. Each vertex is a corner
    // position followed by 0, 0, 1, 0, and the corners run 2, 1, 0 of each face as in the shell.
    EXPECT_EQ(floatsOf(pond->vertices), (std::vector<float>{1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
                                                            1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0,
                                                            0, 0, 0, 1, 0}));
    EXPECT_EQ(indicesOf(pond->indexData), (std::vector<std::uint32_t>{2, 1, 0, 5, 4, 3}));
    EXPECT_EQ(pond->getProperties().size(), 0u);
    auto* material = dynamic_cast<model::PropertiesSet*>(pond->getMaterial().get());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->name, "water_mask_material");
    EXPECT_EQ(material->materialName, "def_material");
    EXPECT_EQ(material->vertexFormat.getVertexSize(), 7u);
    EXPECT_EQ(pond->getControlNode(0)->getParent(), top_.get());
    // Each node gets a material of its own.
    EXPECT_NE(root_.renderNodes[1]->getMaterial().get(), pond->getMaterial().get());
}

// A skinned node gets one error from each exporter naming the node, and no shell, render node or
// child of top is made.
TEST_F(MeshExportTest, SkinnedNodesMakeNeitherShellNorWaterMask) {
    INode* node = square(u"soft", true);
    TriMeshRef mesh = meshOf(node);
    exportCollisionShell(context_, top(), node, mesh, 0);
    exportWaterMask(context_, top(), node, mesh, 0);
    mesh.release();
    EXPECT_THAT(exportErrorList(),
                ElementsAre(StartsWith("You can't use morphing and skeletal animation in collision shell. Node: "
                                       "soft.\tFile: "),
                            StartsWith("You can't use morphing and skeletal animation in water mask. Node: "
                                       "soft.\tFile: ")));
    EXPECT_TRUE(root_.shellNodes.empty());
    EXPECT_TRUE(root_.renderNodes.empty());
    EXPECT_EQ(top_->getFirstChild(), nullptr);
}

// A skinned node whose skin lists three bones; the model skin node records the registry indices of two of them.
class SkinReadTest : public MeshExportTest {
protected:
    // Bones b0, b1 and b2 are added to both the skin modifier and the bone registry, so the skin's
    // bone positions match the registry's order.
    void SetUp() override {
        MeshExportTest::SetUp();
        node_ = square(u"skinned", true);
        skin_ = static_cast<hoststub::SkinModifier*>(utils::findSkinModifier(node_));
        for (const char16_t* name : {u"b0", u"b1", u"b2"}) {
            INode* bone = scene_.create_node(name);
            skin_->AddBone(bone);
            bones_.addBone(bone);
        }
        // Skin bone 2 is not recorded: it keeps byte 0.
        bones_.setSkinBones(&skinNode_, {1, 0});
    }

    // Shorthand for readSkin on the fixture's node, skin and model skin node, filling the
    // four-slot index and weight arrays.
    void read(std::array<std::uint8_t, 4>& indices, std::array<float, 4>& weights) {
        readSkin(bones_, node_, skin_, 0, &skinNode_, indices, weights);
    }

    INode* node_ = nullptr;
    hoststub::SkinModifier* skin_ = nullptr;
    model::SkinNode skinNode_;
};

// Weights 0.7 on bone 0, 1e-6 on bone 1 (dropped), 0.2 on bone 1 and 0.1 on bone 2 keep their
// order. Their bytes are 1, 0 and 0, bone 2 being unrecorded, and the unused fourth weight is
// overwritten from 9 to 0.
TEST_F(SkinReadTest, SmallWeightsAreDroppedAndBonesNamedByTheirPosition) {
    skin_->Context(node_).SetVertex(0, {{0, 0.7f}, {1, 0.000001f}, {1, 0.2f}, {2, 0.1f}});
    std::array<std::uint8_t, 4> indices{};
    std::array<float, 4> weights{9, 9, 9, 9};
    read(indices, weights);
    EXPECT_EQ(weights, (std::array<float, 4>{0.7f, 0.2f, 0.1f, 0}));
    EXPECT_EQ(indices, (std::array<std::uint8_t, 4>{1, 0, 0, 0}));
    // Every interface readSkin opened on the skin is released again.
    EXPECT_EQ(skin_->OpenInterfaces(), 0);
}

// Skin bone 0 is the skin node's bone 1, skin bone 1 its bone 0; bytes of dropped weights are left alone.
TEST_F(SkinReadTest, WeightsOverAHundredThousandthAreKept) {
    const struct {
        float weight;
        std::array<float, 4> weights;
        std::array<std::uint8_t, 4> indices;
    } cases[] = {
        {2e-5f, {2e-5f, 0.5f, 0, 0}, {1, 0, 9, 9}},
        {5e-6f, {0.5f, 0, 0, 0}, {0, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        skin_->Context(node_).SetVertex(0, {{0, c.weight}, {1, 0.5f}});
        std::array<std::uint8_t, 4> indices{9, 9, 9, 9};
        std::array<float, 4> weights{};
        read(indices, weights);
        EXPECT_EQ(weights, c.weights) << c.weight;
        EXPECT_EQ(indices, c.indices) << c.weight;
    }
}

TEST_F(SkinReadTest, AtMostFourBonesAndTheInterfaceIsGivenBack) {
    std::array<std::uint8_t, 4> indices{};
    std::array<float, 4> weights{};
    // Six entries, of which only 1e-5 is dropped: five bones remain, one over the limit, so the
    // read throws.
    skin_->Context(node_).SetVertex(0, {{0, 0.2f}, {1, 0.2f}, {0, 0.2f}, {1, 0.2f}, {0, 1e-5f}, {1, 0.2f}});
    try {
        read(indices, weights);
        ADD_FAILURE() << "five bones accepted";
    } catch (const kx::ExtException& e) {
        EXPECT_STREQ(e.what(), "Only 4 bones could affect vertex, now 5");
    }
    // The interface is given back on the throwing path too.
    EXPECT_EQ(skin_->OpenInterfaces(), 0);

    // Dropping 1e-5 and 0.0 leaves exactly four weights, which is accepted.
    skin_->Context(node_).SetVertex(0, {{0, 0.2f}, {1, 0.2f}, {0, 1e-5f}, {0, 0.2f}, {0, 0.0f}, {1, 0.4f}});
    read(indices, weights);
    EXPECT_EQ(weights, (std::array<float, 4>{0.2f, 0.2f, 0.2f, 0.4f}));

    // A node the skin holds no context for makes readSkin throw, and the skin's interfaces are
    // still all released afterwards.
    INode* stranger = scene_.create_node(u"stranger");
    try {
        readSkin(bones_, stranger, skin_, 0, &skinNode_, indices, weights);
        ADD_FAILURE() << "a node the skin does not hold was read";
    } catch (const kx::ExtException& e) {
        EXPECT_STREQ(e.what(), "No skin context.");
    }
    EXPECT_EQ(skin_->OpenInterfaces(), 0);
    try {
        readSkin(bones_, node_, nullptr, 0, &skinNode_, indices, weights);
        ADD_FAILURE() << "no modifier accepted";
    } catch (const kx::ExtException& e) {
        EXPECT_STREQ(e.what(), "No skin.");
    }
}

}  // namespace
