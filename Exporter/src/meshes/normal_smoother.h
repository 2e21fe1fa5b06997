// NormalSmoother: removes the seams between separately exported meshes. Render nodes registered during the scene
// walk are placed in world space (every argument at 0); wherever vertices of two different nodes of the same
// level of detail lie within 0.001 of each other on every axis and share a smoothing bit, their normals are
// replaced by the average. Vertices of one node are never matched with each other. The smoother keeps a
// reference to every registered node until clear(), and collect() skips nodes the root no longer lists (a pass
// may have dropped them). A cluster whose normals cancel out keeps its normals. Host user-interface thread only.
#pragma once

#include <cstdint>

#include <osg/Matrixd>
#include <osg/Vec3d>

#include "kx/containers.h"
#include "meshes/seam_clusters.h"
#include "nodes/render_node.h"
#include "nodes/root_node.h"

class NormalSmoother {
public:
    using Bits = kx::vector<std::uint32_t>;

    // Registers the node with one smoothing-bit word per vertex when it has exactly one control node and a
    // material whose vertex format has normals; otherwise does nothing.
    void addNode(model::Ref<model::BaseRenderNode> node, const Bits& bits);
    void clear();
    // Registered nodes not yet collected.
    std::size_t pendingCount() const { return pending_.size(); }
    // Places the registered nodes that `root` still lists in world space; empties the registrations.
    void collect(const model::RootNode& root);
    // Averages matching normals and writes them into the nodes' vertex data.
    void smooth();

private:
    struct Pending {
        model::Ref<model::BaseMeshRenderNode> node;
        Bits bits;
    };
    struct NormalRecord {
        float* normal;  // into the node's NORMAL0 data
        osg::Vec3d worldNormal;
    };
    struct NodeRecord {
        model::Ref<model::BaseMeshRenderNode> node;  // keeps the vertex data alive
        kx::vector<NormalRecord> normals;            // one for each of its seam vertices
        osg::Matrixd back;                           // from world normals to the node's own
    };

    bool buildRecord(const Pending& entry, NodeRecord& out, SeamNode& seam) const;

    kx::vector<Pending> pending_;
    kx::vector<NodeRecord> nodes_;
    kx::vector<SeamNode> seams_;  // the places of nodes_' vertices
};

// The level a render node belongs to: the child of the nearest level-of-detail node above its control node 0,
// or null when there is none (or the control node is itself a level-of-detail node).
const model::Node* findLodGroup(const model::BaseNode& node);
