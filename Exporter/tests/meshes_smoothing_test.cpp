/*
 * Tests NormalSmoother, which averages the normals of corners that several render nodes share in
 * world space, and getVertexNormal, which picks a host mesh vertex's normal for one face. The
 * smoother scenes hang TransformNode chains under a RootNode's transform root. Each RenderNode is
 * attached through control node 0 and registered with addRenderNode. Every smoother test registers
 * nodes with per-corner smoothing bits through addNode, calls collect on the root before smooth,
 * and then reads the Normal0 floats back. The vertex normal tests build one-triangle meshes with a
 * chosen face smoothing group and hand-made render normals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "class_registry.h"
#include "host/mesh.h"
#include "meshes/normal_smoother.h"
#include "meshes/vertex_normal.h"
#include "nodes/lod_node.h"
#include "nodes/root_node.h"
#include "nodes/transform_node.h"

namespace {

using model::Ref;

// One vertex, given as a position in the control node's space and the normal it starts with.
struct Corner {
    osg::Vec3f position;
    osg::Vec3f normal;
};

// Creates a transform node with the given matrix and inserts it under parent. A null parent leaves
// it parentless, so it can serve as the transform root.
Ref<model::TransformNode> transform(const Ref<model::Node>& parent, const osg::Matrixd& matrix) {
    auto node = model::ClassRegistry::instance().create<model::TransformNode>();
    node->matrix = matrix;
    if (parent)
        parent->insert(Ref<model::Node>(node.get()), nullptr);
    return node;
}

// A render node under `control` whose corners are given in the control node's space.
Ref<model::RenderNode> meshNode(model::RootNode& root, const Ref<model::Node>& control,
                                const std::vector<Corner>& corners, bool normalsInFormat = true) {
    // Position0 takes four floats per vertex, the fourth written as 0 below. A Normal0 count of 0
    // gives a material that declares no normals.
    auto material = kx::Ptr<model::PropertiesSet>(new model::PropertiesSet);
    material->vertexFormat[model::Position0] = 4;
    material->vertexFormat[model::Normal0] = normalsInFormat ? 3 : 0;
    model::Vertices vertices;
    // The attribute sizes are set whatever the format says, so a node built without normals in its
    // format still carries normal data.
    vertices[model::Position0].size = 4;
    vertices[model::Normal0].size = 3;
    kx::vector<std::uint32_t> indices;
    // Each corner gets one index, in the given order.
    for (std::uint32_t i = 0; i < corners.size(); ++i) {
        const Corner& c = corners[i];
        vertices[model::Position0].data.insert(vertices[model::Position0].data.end(),
                                               {c.position.x(), c.position.y(), c.position.z(), 0.0f});
        vertices[model::Normal0].data.insert(vertices[model::Normal0].data.end(),
                                             {c.normal.x(), c.normal.y(), c.normal.z()});
        indices.push_back(i);
    }
    // Pads the index list with vertex 0 up to whole triangles: two corners give the indices 0, 1,
    // 0.
    while (indices.size() % 3)
        indices.push_back(0);
    auto node = model::ClassRegistry::instance().create<model::RenderNode>();
    node->setMaterial(material);
    if (normalsInFormat)
        node->setGeometry(vertices, model::Indices(model::PrimitiveKind::Triangles, indices));
    else
        node->vertices = vertices;  // what a bug upstream could leave behind
    // Control node 0 puts the corners in that transform's space, and addRenderNode lists the node
    // in the root that collect walks.
    node->setControlNode(0, control);
    root.addRenderNode(Ref<model::BaseRenderNode>(node.get()));
    return node;
}

// Reads vertex i's normal from the Normal0 array, three floats per vertex.
osg::Vec3f normalOf(const model::RenderNode& node, std::uint32_t i) {
    const auto& data = node.getVertices().getAttribute(model::Normal0).data;
    return {data[3 * i], data[3 * i + 1], data[3 * i + 2]};
}

// Compares each axis to within 1e-5 and labels a failure with what.
void expectNear(const osg::Vec3f& actual, const osg::Vec3f& expected, const char* what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-5) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-5) << what;
    EXPECT_NEAR(actual.z(), expected.z(), 1e-5) << what;
}

// Two blocks meeting in the square x = 1: the left one's four corners there face +x, the right one's +y, and
// each has one corner away from the seam. The right block is built in its own space, turned and moved `gap` past
// x = 1.
struct TwoBlocks {
    // gap shifts the right block along x, and sameLevel false puts the blocks under different
    // children of a LodNode. rightBits goes on every right corner while the left uses 1, so 2
    // shares no bit with it.
    explicit TwoBlocks(double gap = 0.0, bool sameLevel = true, std::uint32_t rightBits = 1) {
        auto top = transform(nullptr, osg::Matrixd());
        root.setTransformRoot(top);
        Ref<model::Node> leftParent = top, rightParent = top;
        if (!sameLevel) {
            auto lod = model::ClassRegistry::instance().create<model::LodNode>();
            top->insert(Ref<model::Node>(lod.get()), nullptr);
            leftParent = transform(lod, osg::Matrixd());
            rightParent = transform(lod, osg::Matrixd());
        }
        const osg::Vec3f px(1, 0, 0), py(0, 1, 0);
        left = meshNode(root, transform(leftParent, osg::Matrixd()),
                        {{{1, 0, 0}, px}, {{1, 1, 0}, px}, {{1, 0, 1}, px}, {{1, 1, 1}, px}, {{0, 0, 0}, -px}});
        // Turned a quarter about z, (x, y, z) -> (1 - y, x, z): its local +x faces world +y.
        const osg::Matrixd turn = osg::Matrixd::rotate(osg::PI_2, 0, 0, 1) * osg::Matrixd::translate(1 + gap, 0, 0);
        right = meshNode(root, transform(rightParent, turn),
                         {{{0, 0, 0}, px}, {{1, 0, 0}, px}, {{0, 0, 1}, px}, {{1, 0, 1}, px}, {{0, -1, 0}, -py}});
        // The left block gets bit 1 on all five corners, and the right block gets five copies of
        // rightBits.
        smoother.addNode(Ref<model::BaseRenderNode>(left.get()), {1, 1, 1, 1, 1});
        smoother.addNode(Ref<model::BaseRenderNode>(right.get()), NormalSmoother::Bits(5, rightBits));
    }
    // collect must come before smooth.
    void run() {
        smoother.collect(root);
        smoother.smooth();
    }
    void expectUnchanged() const {
        // Only the four seam corners are checked. The fifth corner of each block has no partner.
        for (std::uint32_t i = 0; i < 4; ++i) {
            expectNear(normalOf(*left, i), {1, 0, 0}, "left");
            expectNear(normalOf(*right, i), {1, 0, 0}, "right");
        }
    }

    model::RootNode root;
    NormalSmoother smoother;
    Ref<model::RenderNode> left, right;
};

TEST(NormalSmootherTest, SharedCornersOfTouchingNodesGetTheAverage) {
    TwoBlocks blocks;
    blocks.run();
    // The sum (1,0,0) + (0,1,0) scaled to unit length is (h, h, 0), with h = sqrt(0.5) ≈ 0.7071.
    const float h = float(std::sqrt(0.5));
    for (std::uint32_t i = 0; i < 4; ++i) {
        expectNear(normalOf(*blocks.left, i), {h, h, 0}, "left");
        // World (h, h, 0) back in the turned block's own space.
        expectNear(normalOf(*blocks.right, i), {h, -h, 0}, "right");
    }
    // The fifth corners keep their own normals. The right one sits at world (2,0,0), and its local
    // -y faces world +x.
    expectNear(normalOf(*blocks.left, 4), {-1, 0, 0}, "left, away from the seam");
    expectNear(normalOf(*blocks.right, 4), {0, -1, 0}, "right, away from the seam");
}

TEST(NormalSmootherTest, NodesThatMustNotMeetKeepTheirNormals) {
    {
        // Bit 2 on the right shares no bit with the left's bit 1.
        TwoBlocks differentGroups(0.0, true, 2);
        differentGroups.run();
        differentGroups.expectUnchanged();
    }
    {
        // The blocks sit under different children of a LodNode.
        TwoBlocks differentLevels(0.0, false);
        differentLevels.run();
        differentLevels.expectUnchanged();
    }
    {
        // Corners within 0.001 of each other, but the boxes do not touch.
        TwoBlocks apart(0.0005);
        apart.run();
        apart.expectUnchanged();
    }
}

TEST(NormalSmootherTest, NodesThatDoNotQualifyAreNotRegistered) {
    model::RootNode root;
    auto top = transform(nullptr, osg::Matrixd());
    root.setTransformRoot(top);
    const std::vector<Corner> a = {{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 0, 0}}, {{1, 1, 0}, {1, 0, 0}}};
    const std::vector<Corner> b = {{{0, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 1, 0}}, {{1, 1, 0}, {0, 1, 0}}};
    struct Case {
        const char* what;
        bool normalsInFormat;
        NormalSmoother::Bits bits;
    };
    // Both nodes have the same three corners, with normals +x and +y. If both were registered,
    // smoothing would change both, so each case spoils only the odd node.
    const Case cases[] = {
        {"no normals in the material", false, {1, 1, 1}},
        {"bits list of the wrong length", true, {1, 1}},
        {"no vertex with smoothing bits", true, {0, 0, 0}},
    };
    // Each pass adds two fresh nodes to the same root, and a new smoother that knows only those
    // two.
    for (const Case& c : cases) {
        auto plain = meshNode(root, transform(top, osg::Matrixd()), a);
        auto odd = meshNode(root, transform(top, osg::Matrixd()), b, c.normalsInFormat);
        NormalSmoother smoother;
        smoother.addNode(Ref<model::BaseRenderNode>(plain.get()), {1, 1, 1});
        smoother.addNode(Ref<model::BaseRenderNode>(odd.get()), c.bits);
        smoother.collect(root);
        smoother.smooth();
        expectNear(normalOf(*plain, 0), {1, 0, 0}, c.what);
        expectNear(normalOf(*odd, 0), {0, 1, 0}, c.what);
    }
}

TEST(NormalSmootherTest, NodesDroppedFromTheRootAreSkipped) {
    TwoBlocks blocks;
    // A pass drops the right node: only the smoother still refers to it.
    blocks.root.renderNodes.pop_back();
    // This drops the test's own reference, so the smoother's reference is the last one left.
    blocks.right.reset();
    blocks.run();
    for (std::uint32_t i = 0; i < 4; ++i)
        expectNear(normalOf(*blocks.left, i), {1, 0, 0}, "left");
    blocks.smoother.clear();
}

// The nodes share only the origin, where the normals +x and -x sum to zero. b's second corner
// (0,2,0) does not meet a's (0,1,0).
TEST(NormalSmootherTest, OpposedNormalsKeepTheirValues) {
    model::RootNode root;
    auto top = transform(nullptr, osg::Matrixd());
    root.setTransformRoot(top);
    auto a = meshNode(root, transform(top, osg::Matrixd()), {{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 0, 0}}});
    auto b = meshNode(root, transform(top, osg::Matrixd()), {{{0, 0, 0}, {-1, 0, 0}}, {{0, 2, 0}, {-1, 0, 0}}});
    NormalSmoother smoother;
    smoother.addNode(Ref<model::BaseRenderNode>(a.get()), {1, 1});
    smoother.addNode(Ref<model::BaseRenderNode>(b.get()), {1, 1});
    smoother.collect(root);
    smoother.smooth();
    expectNear(normalOf(*a, 0), {1, 0, 0}, "a");
    expectNear(normalOf(*b, 0), {-1, 0, 0}, "b");
}

// One face (0, 1, 2) in the XY plane, whose face normal is +z once built.
Mesh triangle(DWORD faceBits) {
    // Vertices (0,0,0), (1,0,0) and (0,1,0), wound 0, 1, 2.
    Mesh mesh;
    mesh.setNumVerts(3);
    mesh.setVert(0, Point3(0, 0, 0));
    mesh.setVert(1, Point3(1, 0, 0));
    mesh.setVert(2, Point3(0, 1, 0));
    mesh.setNumFaces(1);
    mesh.faces[0].setVerts(0, 1, 2);
    mesh.faces[0].setSmGroup(faceBits);
    // Runs after the face and its smoothing group are set.
    mesh.buildRenderNormals();
    return mesh;
}

RNormal renderNormal(float x, float y, float z, DWORD bits) {
    RNormal n;
    n.setNormal(Point3(x, y, z));
    n.setSmGroup(bits);
    return n;
}

TEST(VertexNormalTest, PicksTheNormalThatMatchesTheFace) {
    const Mesh mesh = triangle(2);
    RVertex specified;
    // With SPECIFIED_NORMAL, the normal comes back as given, length 3, although face group 2 and
    // normal group 0 share no bit.
    specified.rFlags = SPECIFIED_NORMAL | 1;
    specified.rn = renderNormal(3, 0, 0, 0);
    EXPECT_EQ(getVertexNormal(mesh, 0, specified), osg::Vec3d(3, 0, 0));

    RVertex one;
    // A single normal in rn: group 6 shares bit 2 with the face, so (0,2,0) comes back unscaled.
    one.rFlags = 1;
    one.rn = renderNormal(0, 2, 0, 6);
    EXPECT_EQ(getVertexNormal(mesh, 0, one), osg::Vec3d(0, 2, 0));
    one.rn.setSmGroup(1);
    EXPECT_EQ(getVertexNormal(mesh, 0, one), osg::Vec3d(0, 0, 1));  // no common bit: the face normal

    RVertex several;
    several.rFlags = 3;
    // With face group 2, the first entry has only bit 1. (0,1,0) is the first entry with bit 2 and
    // wins over (0,0,-1), which also has it.
    several.ern = {renderNormal(1, 0, 0, 1), renderNormal(0, 1, 0, 2), renderNormal(0, 0, -1, 2)};
    EXPECT_EQ(getVertexNormal(mesh, 0, several), osg::Vec3d(0, 1, 0));

    const Mesh ungrouped = triangle(0);
    // A face in group 0 shares no bit even with all 32 bits set, so the face normal +z is
    // returned.
    one.rn.setSmGroup(0xFFFFFFFF);
    EXPECT_EQ(getVertexNormal(ungrouped, 0, one), osg::Vec3d(0, 0, 1));
}

TEST(VertexNormalTest, DegenerateFaceWithoutMatchGivesUp) {
    Mesh mesh = triangle(1);
    // Moving vertex 2 onto the x axis gives the face zero area. A default RVertex then yields
    // (0,1,0).
    mesh.setVert(2, Point3(2, 0, 0));
    mesh.buildRenderNormals();
    const RVertex none;
    EXPECT_EQ(getVertexNormal(mesh, 0, none), osg::Vec3d(0, 1, 0));
}

}  // namespace
