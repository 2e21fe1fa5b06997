/*
 * Tests exportRenderNode and exportGeometryNode: how a host mesh becomes model render and skin
 * nodes. FakeMaterials stands in for the material keeper: it returns a prepared PropertiesSet per
 * host material, whose vertexFormat decides which attributes are written, and records the node
 * class named in each request. RenderNodeExportTest turns normal smoothing on for each test and
 * restores the saved setting in TearDown; exportNode collects its results in renderNodes_ and
 * smoothingLists_ rather than in the root. SkinExportTest adds skins with many bones, and
 * GeometryDispatchTest drives exportGeometryNode with TYPE flags that choose render nodes, shells,
 * water masks and GCollision copies.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "class_registry.h"
#include "errors/export_errors.h"
#include "helpers/scene_lookups.h"
#include "host/scene.h"
#include "host/skin.h"
#include "io/10/class_writer10.h"
#include "meshes/geometry_dispatch.h"
#include "properties.h"
#include "settings/user_settings.h"
#include "utils/pass_chain.h"
#include "support/mesh_export_fixture.h"
#include "uvk_reader.h"
#include "win32/testing/console.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Model materials by host material, as the keeper would give them, with one channel list for all.
class FakeMaterials : public MeshMaterials {
public:
    // Records nodeClass on every call. A material missing from made gives a null pointer, which
    // the export takes as nothing to make and reports no error.
    model::MaterialPtr getMaterial(Mtl* material, std::uint32_t, const char* nodeClass, INode*) override {
        classes.push_back(nodeClass);
        auto found = made.find(material);
        return found == made.end() ? model::MaterialPtr() : model::MaterialPtr(found->second.get());
    }
    // Every material in made gets the same channel list; any other material gets none.
    void getTextureChannels(const model::BaseMaterial* material, kx::vector<std::uint32_t>& out) override {
        out.clear();
        for (const auto& entry : made)
            if (entry.second.get() == material)
                out = channels;
    }

    std::map<Mtl*, kx::Ptr<model::PropertiesSet>> made;
    kx::vector<std::uint32_t> channels;
    std::vector<std::string> classes;
};

// Builds a material whose vertexFormat gives each listed semantic its component count, e.g.
// {{Position0, 4}} for positions alone.
kx::Ptr<model::PropertiesSet> modelMaterial(std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> counts) {
    kx::Ptr<model::PropertiesSet> material(new model::PropertiesSet);
    for (const auto& [semantic, count] : counts)
        material->vertexFormat[semantic] = count;
    return material;
}

// A unit cube: 8 corners, 12 faces, each side in smoothing group 1 << side and material id = side.
Mesh cube() {
    Mesh mesh;
    mesh.setNumVerts(8);
    for (int i = 0; i < 8; ++i)
        mesh.verts[i] = Point3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
    // Each side as a quad, split below into triangles (q0, q1, q2) and (q0, q2, q3), so side s
    // owns faces 2s and 2s + 1.
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    mesh.setNumFaces(12);
    for (int s = 0; s < 6; ++s) {
        const int* q = sides[s];
        mesh.faces[2 * s].setVerts(q[0], q[1], q[2]);
        mesh.faces[2 * s + 1].setVerts(q[0], q[2], q[3]);
        for (int f = 2 * s; f < 2 * s + 2; ++f) {
            mesh.faces[f].setSmGroup(1u << s);
            mesh.faces[f].setMatID(MtlID(s));
        }
    }
    return mesh;
}

class RenderNodeExportTest : public test::MeshExportFixture {
protected:
    RenderNodeExportTest() : MeshExportFixture(materials_) {}

    void SetUp() override {
        MeshExportFixture::SetUp();
        // The setting is global, so its old value is kept for TearDown to restore.
        savedSmoothing_ = UserSettings::instance().getSmoothNormals();
        UserSettings::instance().setSmoothNormals(1);
        params_.smooth = true;
    }
    void TearDown() override {
        UserSettings::instance().setSmoothNormals(savedSmoothing_);
        MeshExportFixture::TearDown();
    }

    // exportRenderNode over the node's whole mesh.
    void exportNode(INode* node, std::uint32_t count = 1, std::uint32_t index = 0) {
        // The mesh ref is released once the export returns.
        TriMeshRef mesh;
        utils::getTriMesh(mesh, node->EvalWorldState(0).obj, 0);
        exportRenderNode(context_, top(), node, node->GetMtl(), count, index, *mesh.getMesh(), params_, 0,
                         smoothingLists_, renderNodes_, skinBox_);
        mesh.release();
    }

    model::BaseMeshRenderNode& made(std::size_t i = 0) {
        // at throws if fewer nodes were made, so a missing node fails the test instead of reading
        // past the end.
        return dynamic_cast<model::BaseMeshRenderNode&>(*renderNodes_.at(i));
    }

    FakeMaterials materials_;
    NodeParams params_;
    SmoothingLists smoothingLists_;
    RenderNodeList renderNodes_;
    // Copied into each skin node's bounding box, as SkinNodesBindToANewBoneAndTheirSkinBones
    // checks.
    SkinBox skinBox_{-1, -1, -1, 1, 1, 1};
    Mtl hostMaterial_;

private:
    std::uint32_t savedSmoothing_ = 0;
};

TEST_F(RenderNodeExportTest, CubeCornersWeldAndFollowTheObjectOffset) {
    materials_.made[&hostMaterial_] = modelMaterial({{model::Position0, 4}});
    INode* node = meshNode(u"box", cube(), &hostMaterial_);
    params_.damageArgument = 7;
    auto kind = model::ClassRegistry::instance().create<model::StringProperty>("kind", "crate");
    params_.properties.push_back(model::Ref<model::IProperty>(kind.get()));
    exportNode(node);
    ASSERT_TRUE(exportErrorList().empty()) << exportErrorList().front();
    ASSERT_EQ(renderNodes_.size(), 1u);
    ASSERT_EQ(smoothingLists_.size(), 1u);
    EXPECT_TRUE(smoothingLists_[0].empty());  // no normals, nothing to smooth
    model::BaseMeshRenderNode& box = made();
    // Without normals, the 36 corners weld down to the 8 distinct positions.
    EXPECT_EQ(box.getVertices().getVertexCount(), 8u);
    EXPECT_EQ(box.getIndices().indices.size(), 36u);
    EXPECT_EQ(box.getIndices().kind, model::PrimitiveKind::Triangles);
    EXPECT_STREQ(box.getName(), "box");
    EXPECT_EQ(box.getControlNode(0).get(), top_.get());
    EXPECT_EQ(box.getDamageArgument(0), 7u);
    EXPECT_EQ(model::getString(box.getProperties(), "kind", ""), "crate");
    const auto& positions = box.getVertices().getAttribute(model::Position0).data;
    for (std::size_t v = 0; v < 8; ++v)
        EXPECT_GE(positions[4 * v + 2], 10.0f);  // moved by the object offset
    EXPECT_TRUE(root_.renderNodes.empty());     // the caller adds it
    EXPECT_THAT(materials_.classes, ElementsAre("model::RenderNode"));
}

TEST_F(RenderNodeExportTest, SmoothingGroupsKeepCornersApartAndAreListedPerVertex) {
    materials_.made[&hostMaterial_] = modelMaterial({{model::Position0, 4}, {model::Normal0, 3}});
    exportNode(meshNode(u"box", cube(), &hostMaterial_));
    ASSERT_EQ(renderNodes_.size(), 1u);
    // Every side has a group of its own: four corners per side.
    EXPECT_EQ(made().getVertices().getVertexCount(), 24u);
    ASSERT_EQ(smoothingLists_[0].size(), 24u);
    const auto& normals = made().getVertices().getAttribute(model::Normal0).data;
    const auto& indices = made().getIndices().indices;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const std::uint32_t v = indices[i];
        // Faces are sides: a vertex's group is the bit of the side its normal points out of.
        const osg::Vec3f n(normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]);
        EXPECT_NEAR(n.length(), 1.0f, 1e-5);
        // Indices come six per side in cube() order, so index i belongs to side i / 6 and its
        // group bit is 1 << (i / 6).
        EXPECT_EQ(smoothingLists_[0][v], 1u << (i / 6)) << i;
    }
}

TEST_F(RenderNodeExportTest, TextureCoordinatesGoThroughTheSlotMatrixAndFlip) {
    Mesh mesh = cube();
    mesh.setNumMaps(2);
    MeshMap& map = mesh.Map(1);
    map.setNumVerts(1);
    map.tv[0] = UVVert(0.25f, 0.75f, 0.0f);
    map.setNumFaces(12);  // every corner names texture vertex 0
    auto material = modelMaterial({{model::Position0, 4}, {model::TexCoord0, 2}, {model::TexCoord0 + 1, 2}});
    material->textureChannels[0] = 0;  // slot 0 reads set 0; nothing reads set 1
    float* m = material->getTexture(0).matrix;
    m[0] = 2.0f;   // u scaled by 2
    m[13] = 0.5f;  // v moved by 0.5
    materials_.made[&hostMaterial_] = material;
    materials_.channels = {1, 5};  // set 1 reads a channel the mesh does not have
    exportNode(meshNode(u"box", mesh, &hostMaterial_));
    ASSERT_EQ(renderNodes_.size(), 1u);
    const auto& set0 = made().getVertices().getAttribute(model::TexCoord0).data;
    const auto& set1 = made().getVertices().getAttribute(model::TexCoord0 + 1).data;
    // Set 0 trace: u = 0.25 * 2 = 0.5; v = 0.75 + 0.5 = 1.25, flipped to 1 - 1.25.
    EXPECT_FLOAT_EQ(set0[0], 0.5f);
    EXPECT_FLOAT_EQ(set0[1], 1.0f - 1.25f);
    EXPECT_EQ(set1[0], 0.0f);
    EXPECT_EQ(set1[1], 0.0f);

    // Without a slot reading the set, the host value is only flipped.
    material->textureChannels[0] = model::kNoChannel;
    exportNode(meshNode(u"plain", mesh, &hostMaterial_));
    const auto& plain = made(1).getVertices().getAttribute(model::TexCoord0).data;
    // Flipped only: u stays 0.25 and v becomes 1 - 0.75 = 0.25.
    EXPECT_FLOAT_EQ(plain[0], 0.25f);
    EXPECT_FLOAT_EQ(plain[1], 0.25f);
}

// Two triangles sharing the edge 0-2 share its two vertices only where their corners there come out the same:
// the same render normal (not each face's own), smoothing group and texture vertex, and no NaN.
TEST_F(RenderNodeExportTest, CornersOfASharedVertexSplitWhereTheyDiffer) {
    struct Case {
        const char* what;
        DWORD groups[2];
        float fold;       // height of the corner off the shared edge, in the second triangle
        bool seam;        // the second triangle names texture vertices of its own
        bool nanCorner;   // vertex 0 has a NaN coordinate (normals off)
        std::size_t vertices;
    };
    // Expected counts: one group with a fold shares both edge vertices, giving 4. Faceted faces
    // take each face's own normal, and different groups or texture vertices also split the edge,
    // giving 6. A NaN vertex never compares equal, so only vertex 0 splits, giving 5.
    const Case cases[] = {
        {"one smooth group", {1, 1}, 0.5f, false, false, 4},
        {"faceted, folded", {0, 0}, 0.5f, false, false, 6},
        {"groups apart", {1, 2}, 0.0f, false, false, 6},
        {"texture seam", {1, 1}, 0.0f, true, false, 6},
        {"NaN vertex", {1, 1}, 0.0f, false, true, 5},
    };
    for (const Case& c : cases) {
        Mesh mesh;
        mesh.setNumVerts(4);
        mesh.verts = {Point3(c.nanCorner ? NAN : 0.0f, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, c.fold)};
        mesh.setNumFaces(2);
        mesh.faces[0].setVerts(0, 1, 2);
        mesh.faces[1].setVerts(0, 2, 3);
        mesh.setNumMaps(2);
        MeshMap& map = mesh.Map(1);
        map.setNumVerts(8);
        for (int t = 0; t < 8; ++t)
            map.tv[t] = UVVert(float(t % 4), float(t / 4), 0.0f);
        map.setNumFaces(2);
        map.tf[0].setTVerts(0, 1, 2);
        map.tf[1] = c.seam ? TVFace{{4, 6, 7}} : TVFace{{0, 2, 3}};
        for (int f = 0; f < 2; ++f)
            mesh.faces[f].setSmGroup(c.groups[f]);
        auto material = modelMaterial({{model::Position0, 4}, {model::TexCoord0, 2}});
        if (!c.nanCorner)
            material->vertexFormat[model::Normal0] = 3;
        materials_.made[&hostMaterial_] = material;
        materials_.channels = {1};
        renderNodes_.clear();
        exportNode(meshNode(u"pair", mesh, &hostMaterial_));
        ASSERT_EQ(renderNodes_.size(), 1u) << c.what;
        EXPECT_EQ(made().getVertices().getVertexCount(), c.vertices) << c.what;
        EXPECT_EQ(made().getIndices().indices.size(), 6u) << c.what;
    }
}

// With three sub-materials, index 1 takes the faces whose id mod 3 is 1. That is only face 3 (id
// 7), so three indices are written; index 2 finds no face and adds neither a node nor an error.
TEST_F(RenderNodeExportTest, SubMaterialsTakeFacesByIdModuloTheirCount) {
    materials_.made[&hostMaterial_] = modelMaterial({{model::Position0, 4}});
    Mesh mesh = cube();
    for (Face& face : mesh.faces)
        face.setMatID(0);
    mesh.faces[3].setMatID(7);  // 7 mod 3 = 1
    INode* node = meshNode(u"box", mesh, &hostMaterial_);
    exportNode(node, 3, 1);
    ASSERT_EQ(renderNodes_.size(), 1u);
    EXPECT_EQ(made().getIndices().indices.size(), 3u);
    exportNode(node, 3, 2);  // no face: nothing
    EXPECT_EQ(renderNodes_.size(), 1u);
    EXPECT_TRUE(exportErrorList().empty());
}

// Three nodes fail: one has the reserved __VERSION__ property, one has tangents but no normals,
// and one has a material the fake does not know. The first two each give one error naming the
// node, the third none, and no node or smoothing list is left behind.
TEST_F(RenderNodeExportTest, FailuresBecomeOneErrorForTheNode) {
    params_.properties.push_back(model::Ref<model::IProperty>(
        model::ClassRegistry::instance().create<model::UIntProperty>("__VERSION__", 3u).get()));
    materials_.made[&hostMaterial_] = modelMaterial({{model::Position0, 4}});
    exportNode(meshNode(u"versioned", cube(), &hostMaterial_));
    // Cleared so the later nodes fail only for their own reasons.
    params_.properties.clear();

    // A normal map without normals: the frames have nothing to stand on.
    Mtl bumpy;
    auto normalMapped = modelMaterial({{model::Position0, 4}, {model::Tangent0, 3}, {model::TexCoord0, 2}});
    normalMapped->textureChannels[1] = 0;
    materials_.made[&bumpy] = normalMapped;
    materials_.channels = {1};
    exportNode(meshNode(u"bumpy", cube(), &bumpy));

    Mtl unknown;  // the keeper makes nothing of it: silently nothing
    exportNode(meshNode(u"unknown", cube(), &unknown));

    EXPECT_TRUE(renderNodes_.empty());
    EXPECT_TRUE(smoothingLists_.empty());
    EXPECT_THAT(exportErrorList(),
                ElementsAre(StartsWith("__VERSION__ property is official property, don't use it. Node: "
                                       "versioned.\tFile: "),
                            StartsWith("Call front() on empty vector. Node: bumpy.\tFile: ")));
}

TEST_F(RenderNodeExportTest, NormalMapsGetTangentFrames) {
    Mesh mesh = cube();
    mesh.setNumMaps(2);
    MeshMap& map = mesh.Map(1);
    map.setNumVerts(8);
    for (int i = 0; i < 8; ++i)
        map.tv[i] = UVVert(mesh.verts[i].x + mesh.verts[i].z, mesh.verts[i].y, 0.0f);
    map.setNumFaces(12);
    for (int f = 0; f < 12; ++f)
        map.tf[f].setTVerts(mesh.faces[f].v[0], mesh.faces[f].v[1], mesh.faces[f].v[2]);
    auto material = modelMaterial({{model::Position0, 4},
                                   {model::Normal0, 3},
                                   {model::Tangent0, 3},
                                   {model::Binormal0, 3},
                                   {model::TexCoord0, 2}});
    // Slot 1 reads texture set 0, which makes the material normal-mapped and asks for tangent
    // frames.
    material->textureChannels[1] = 0;
    materials_.made[&hostMaterial_] = material;
    materials_.channels = {1};
    exportNode(meshNode(u"box", mesh, &hostMaterial_));
    ASSERT_EQ(renderNodes_.size(), 1u) << exportErrorList().front();
    const model::Vertices& vertices = made().getVertices();
    const auto& normals = vertices.getAttribute(model::Normal0).data;
    const auto& tangents = vertices.getAttribute(model::Tangent0).data;
    const auto& binormals = vertices.getAttribute(model::Binormal0).data;
    for (std::size_t v = 0; v < vertices.getVertexCount(); ++v) {
        const osg::Vec3f n(normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]);
        const osg::Vec3f t(tangents[3 * v], tangents[3 * v + 1], tangents[3 * v + 2]);
        const osg::Vec3f b(binormals[3 * v], binormals[3 * v + 1], binormals[3 * v + 2]);
        EXPECT_NEAR(t.length(), 1.0f, 1e-5) << v;
        EXPECT_NEAR(n * t, 0.0f, 1e-5) << v;
        // The binormal lies along n × t up to sign: the cross product of two unit vectors at right
        // angles has length 1, so |(n × t) · b| is 1.
        EXPECT_NEAR(std::fabs((n ^ t) * b), 1.0f, 1e-5) << v;
    }
}

// The slot matrix is baked into the coordinates at export, so the written file holds an identity
// matrix and already-transformed texture coordinates.
TEST_F(RenderNodeExportTest, TextureTransformReachesTheFileOnce) {
    Mesh mesh = cube();
    mesh.setNumMaps(2);
    mesh.Map(1).setNumVerts(1);
    mesh.Map(1).tv[0] = UVVert(0.25f, 0.75f, 0.0f);
    mesh.Map(1).setNumFaces(12);
    auto material = modelMaterial({{model::Position0, 4}, {model::TexCoord0, 2}});
    material->setName("tiled");
    material->textureChannels[0] = 0;
    material->getTexture(0).name = "rust.dds";
    material->getTexture(0).matrix[0] = 4.0f;   // tiled four times along u
    material->getTexture(0).matrix[12] = 0.5f;  // and moved half a tile
    materials_.made[&hostMaterial_] = material;
    materials_.channels = {1};
    exportNode(meshNode(u"box", mesh, &hostMaterial_));
    ASSERT_EQ(renderNodes_.size(), 1u);
    root_.addRenderNode(renderNodes_[0]);
    // The pass chain runs over the root before writing, as the writer expects.
    model::runPassChain(&root_, model::PassChainSettings());

    model::ClassWriter10 writer;
    kx::vector<std::uint8_t> out;
    writer.write(&root_, out);
    const uvk_test::File file = uvk_test::readFile({out.begin(), out.end()});
    ASSERT_EQ(file.root.materials.size(), 1u);
    ASSERT_EQ(file.root.materials[0].textures.size(), 1u);
    const auto& matrix = file.root.materials[0].textures[0].second.matrix;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    const uvk_test::Group* group = file.group("RENDER_NODES");
    ASSERT_NE(group, nullptr);
    const auto& vertices = *group->nodes.at(0).vertices;
    // Four position floats and two texture coordinate floats per vertex.
    ASSERT_EQ(vertices.floatsPerVertex, 6u);
    for (std::uint32_t v = 0; v < vertices.count; ++v) {
        // u = 0.25 * 4 + 0.5 = 1.5; v = 0.75 is only flipped, to 0.25.
        EXPECT_FLOAT_EQ(vertices.floats[6 * v + 4], 1.5f);
        EXPECT_FLOAT_EQ(vertices.floats[6 * v + 5], 0.25f);
    }
}

// A skinned cube whose skin names `boneCount` bones, every vertex weighed to bone 0.
class SkinExportTest : public RenderNodeExportTest {
protected:
    // Adds boneCount bones named 'bone' to both the skin and the registry, and weighs all 8
    // vertices fully on the last one, bone boneCount - 1.
    INode* skinnedCube(const char16_t* name, int boneCount) {
        materials_.made[&hostMaterial_] = modelMaterial({{model::Position0, 4}});
        skin_ = own<hoststub::SkinModifier>();
        for (int b = 0; b < boneCount; ++b) {
            INode* bone = scene_.create_node(u"bone");
            skin_->AddBone(bone);
            bones_.addBone(bone);
        }
        INode* node = meshNode(name, cube(), &hostMaterial_, skin_);
        for (int v = 0; v < 8; ++v)
            skin_->Context(node).SetVertex(v, {{boneCount - 1, 1.0f}});
        return node;
    }
    hoststub::SkinModifier* skin_ = nullptr;
};

// 256 bones are accepted. The skin node holds 257 bones, its own bone first and 256 null slots for
// the registry to fill.
TEST_F(SkinExportTest, SkinNodesBindToANewBoneAndTheirSkinBones) {
    exportNode(skinnedCube(u"body", 256));
    ASSERT_EQ(renderNodes_.size(), 1u) << exportErrorList().front();
    EXPECT_TRUE(exportErrorList().empty());
    auto* skin = dynamic_cast<model::SkinNode*>(renderNodes_[0].get());
    ASSERT_NE(skin, nullptr);
    EXPECT_THAT(materials_.classes, ElementsAre("model::SkinNode"));
    ASSERT_EQ(skin->bones.size(), 257u);
    auto* own = dynamic_cast<model::Bone*>(skin->getControlNode(0).get());
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->getName(), "body");
    EXPECT_EQ(own->getParent(), top_.get());
    EXPECT_EQ(skin->bones[1], nullptr);  // left to the bone registry
    EXPECT_EQ(bones_.findSkinBones(skin).size(), 256u);
    EXPECT_EQ(skin->boundingBox, skinBox_);
    // The material is a copy with bone weights; the shared one is untouched.
    auto* material = dynamic_cast<model::PropertiesSet*>(skin->getMaterial().get());
    // Color1 with 4 components carries the weights in the copied material, while the shared
    // material keeps 0.
    EXPECT_EQ(material->vertexFormat[model::Color1], 4);
    EXPECT_EQ(materials_.made[&hostMaterial_]->vertexFormat[model::Color1], 0);
    const auto& position = skin->getVertices().getAttribute(model::Position0).data;
    std::uint8_t boneBytes[4];
    std::memcpy(boneBytes, &position[3], 4);
    // The position's fourth float carries the bone bytes. Byte 0 is 255, the last of the 256 bones
    // every vertex is weighed on.
    EXPECT_EQ(boneBytes[0], 255);
    EXPECT_EQ(skin->getVertices().getAttribute(model::Color1).data[0], 1.0f);
    EXPECT_EQ(skin_->OpenInterfaces(), 0);
}

// 257 bones are one too many, and that node is not made. A node name of exactly 32 bytes is
// reported as too long for a bone, yet that node is still exported.
TEST_F(SkinExportTest, LimitsOfSkins) {
    exportNode(skinnedCube(u"crowd", 257));
    EXPECT_TRUE(renderNodes_.empty());
    EXPECT_EQ(skin_->OpenInterfaces(), 0);
    hoststub::SkinModifier* tooMany = skin_;
    INode* longName = skinnedCube(u"a_node_name_of_thirty-two_bytes_", 1);
    exportNode(longName);
    EXPECT_EQ(renderNodes_.size(), 1u);
    EXPECT_THAT(exportErrorList(),
                ElementsAre(StartsWith("Too much bones affecting this node. Node: crowd.\tFile: "),
                            StartsWith("Node 'a_node_name_of_thirty-two_bytes_' has tool long name for bone (32 vs. "
                                       "32)! \tFile: ")));
    // The skin of the refused node also has every interface given back.
    EXPECT_EQ(tooMany->OpenInterfaces(), 0);
}

// exportGeometryNode over nodes of every TYPE mix.
class GeometryDispatchTest : public RenderNodeExportTest {
protected:
    // Sets the TYPE flags in params_ and exports the node's evaluated object under top.
    void dispatch(INode* node, std::uint32_t type) {
        params_.type = type;
        exportGeometryNode(context_, top(), node, node->EvalWorldState(0).obj, params_, 0, skinBox_);
    }
};

TEST_F(GeometryDispatchTest, FlagsChooseTheContent) {
    materials_.made[&hostMaterial_] = modelMaterial({{model::Position0, 4}, {model::Normal0, 3}});
    dispatch(meshNode(u"plain", cube(), &hostMaterial_), 0);
    EXPECT_EQ(root_.renderNodes.size(), 1u);
    // Only the plain renderable node is queued for smoothing so far.
    EXPECT_EQ(smoother_.pendingCount(), 1u);
    // A renderable node without a material makes no node and reports no error.
    dispatch(meshNode(u"bare", cube(), nullptr), NODE_RENDERABLE);
    EXPECT_EQ(root_.renderNodes.size(), 1u);
    EXPECT_TRUE(exportErrorList().empty());

    // GCollision and renderable: the one with "material" first, then the plain one.
    dispatch(meshNode(u"wall", cube(), &hostMaterial_), NODE_RENDERABLE | NODE_GCOLLISION_SHELL);
    ASSERT_EQ(root_.renderNodes.size(), 3u);
    // The GCollision copy comes first. Without a material property it gets 'steel', and the plain
    // copy carries no properties.
    EXPECT_EQ(model::getString(root_.renderNodes[1]->getProperties(), "material", ""), "steel");
    EXPECT_TRUE(root_.renderNodes[2]->getProperties().empty());

    params_.properties.push_back(model::Ref<model::IProperty>(
        model::ClassRegistry::instance().create<model::StringProperty>("material", "wood").get()));
    // The material property set in params_ replaces 'steel' with 'wood' on the GCollision node.
    dispatch(meshNode(u"fence", cube(), &hostMaterial_), NODE_GCOLLISION_SHELL);
    ASSERT_EQ(root_.renderNodes.size(), 4u);
    EXPECT_EQ(model::getString(root_.renderNodes[3]->getProperties(), "material", ""), "wood");
    params_.properties.clear();

    // Collision shell plus water mask gives one shell node and one more render node, with no
    // error.
    dispatch(meshNode(u"pool", cube(), &hostMaterial_), NODE_COLLISION_SHELL | NODE_WATER_MASK);
    EXPECT_EQ(root_.renderNodes.size(), 5u);
    EXPECT_EQ(root_.shellNodes.size(), 1u);
    EXPECT_TRUE(exportErrorList().empty());
    // The plain node and the plain half of the wall: the GCollision nodes and the water mask are not smoothed.
    EXPECT_EQ(smoother_.pendingCount(), 2u);
}

TEST_F(GeometryDispatchTest, FlagsAGeometryNodeCannotTakeAreReported) {
    materials_.made[&hostMaterial_] = modelMaterial({{model::Position0, 4}});
    // NODE_IK_BONE on a geometry node gives two errors, as the first two messages below show.
    dispatch(meshNode(u"limb", cube(), &hostMaterial_), NODE_IK_BONE);
    dispatch(meshNode(u"plug", cube(), &hostMaterial_), NODE_RENDERABLE | NODE_CONNECTOR);
    // The rock's shell is made before its missing material is reported, which is why one shell
    // node remains.
    dispatch(meshNode(u"rock", cube(), nullptr), NODE_RENDERABLE | NODE_COLLISION_SHELL | NODE_GCOLLISION_SHELL);
    Mesh empty;
    // An empty mesh makes nothing and reports nothing.
    dispatch(meshNode(u"void", empty, &hostMaterial_), NODE_RENDERABLE);
    EXPECT_THAT(exportErrorList(),
                ElementsAre(StartsWith("You should use type 'ik_bone' only in bones. Node 'limb'.\tFile: "),
                            StartsWith("Unknown flag in node limb. Expected 'renderable' or/and "
                                       "'collision_shell'.\tFile: "),
                            StartsWith("Unknown flag in node plug. Expected 'renderable' or/and "
                                       "'collision_shell'.\tFile: "),
                            StartsWith("Object rock is a GCollision but has no material assigned. Please set a "
                                       "material and try again.\tFile: ")));
    // Only the rock's shell, made before its material was missed.
    EXPECT_TRUE(root_.renderNodes.empty());
    EXPECT_EQ(root_.shellNodes.size(), 1u);
}

TEST_F(GeometryDispatchTest, EmptySubMaterialsTakeNoFaces) {
    // Sub-material slot 1 is left empty; 0 and 2 are set, so the multi-material has three slots.
    Mtl multi(MULTI_CLASS_ID), first, third;
    multi.SetSubMtl(0, &first);
    multi.SetSubMtl(2, &third);
    materials_.made[&first] = modelMaterial({{model::Position0, 4}});
    materials_.made[&third] = modelMaterial({{model::Position0, 4}});
    Mesh mesh = cube();  // side s has material id s: 0 and 3, 1 and 4, 2 and 5 share a sub-material
    dispatch(meshNode(u"multi", mesh, &multi), 0);
    ASSERT_EQ(root_.renderNodes.size(), 2u);
    // Sides 0 and 3 (ids mod 3 = 0) and sides 2 and 5 (mod 3 = 2) give 4 faces each; sides 1 and 4
    // fall on the empty slot and go nowhere.
    EXPECT_EQ(root_.renderNodes[0]->getNumFaces(), 4u);
    EXPECT_EQ(root_.renderNodes[1]->getNumFaces(), 4u);
}

}  // namespace
