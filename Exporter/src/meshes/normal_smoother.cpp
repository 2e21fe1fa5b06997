/*
 * Smooths normals across render nodes. addNode queues a node with its per-vertex smoothing bits,
 * and collect keeps only queued nodes still listed in the root. For each of those, collect builds
 * world positions, unit world normals and the matrix back to local space. smooth then averages the
 * world normals of each seam cluster and writes the result into the node's own normal data.
 * addNode, collect and smooth run in that order; clear drops everything.
 */
#include "meshes/normal_smoother.h"

#include <algorithm>
#include <cmath>

#include "normal_matrix.h"

namespace {

const model::DummyArguments kZeroArguments;

}  // namespace

// Walks up from the node's first control node and returns the ancestor just below the nearest LOD
// node. For control C, parent P and grandparent L where L is a LOD, this gives P. It returns null
// when there is no control node, when the control node is itself a LOD, or when no ancestor is
// one.
const model::Node* findLodGroup(const model::BaseNode& node) {
    const model::Ref<model::Node> control = node.getNumControlNodes() ? node.getControlNode(0) : nullptr;
    if (!control || control->isLod())
        return nullptr;
    const model::Node* level = control.get();
    for (const model::Node* parent = level->getParent(); parent; parent = parent->getParent()) {
        if (parent->isLod())
            return level;
        level = parent;
    }
    return nullptr;
}

void NormalSmoother::addNode(model::Ref<model::BaseRenderNode> node, const Bits& bits) {
    auto* mesh = dynamic_cast<model::BaseMeshRenderNode*>(node.get());
    // Only mesh render nodes with exactly one control node are smoothed, since that node alone
    // gives the world matrix.
    if (!mesh || mesh->getNumControlNodes() != 1)
        return;
    const auto* material = dynamic_cast<const model::PropertiesSet*>(mesh->getMaterial().get());
    // A material without normals has nothing to smooth.
    if (!material || material->vertexFormat[model::Normal0] == 0)
        return;
    pending_.push_back(Pending{model::Ref<model::BaseMeshRenderNode>(mesh), bits});
}

void NormalSmoother::clear() {
    pending_.clear();
    nodes_.clear();
    seams_.clear();
}

void NormalSmoother::collect(const model::RootNode& root) {
    // Most scenes smooth nothing; a set of every render node would cost more than all the rest.
    if (pending_.empty())
        return;
    kx::vector<const model::BaseRenderNode*> listed;
    listed.reserve(root.renderNodes.size());
    for (const auto& node : root.renderNodes)
        listed.push_back(node.get());
    // Sorted pointers let each queued node be checked with a binary search instead of a scan of
    // the root.
    std::sort(listed.begin(), listed.end());
    for (const Pending& entry : pending_) {
        if (!std::binary_search(listed.begin(), listed.end(), entry.node.get()))
            continue;
        NodeRecord record;
        SeamNode seam;
        if (buildRecord(entry, record, seam)) {
            nodes_.push_back(std::move(record));
            seams_.push_back(std::move(seam));
        }
    }
    pending_.clear();
}

bool NormalSmoother::buildRecord(const Pending& entry, NodeRecord& out, SeamNode& seam) const {
    model::Vertices& vertices = entry.node->getVertices();
    model::VertexAttribute* positions = vertices.findAttribute(model::Position0);
    model::VertexAttribute* normals = vertices.findAttribute(model::Normal0);
    if (!positions || !normals || positions->size < 3 || normals->size < 3)
        return false;
    const std::uint64_t count = vertices.getVertexCount();
    // The bits need one entry per vertex, and both arrays must be long enough for every vertex, or
    // the node is left out.
    if (count != entry.bits.size() || positions->data.size() < count * positions->size ||
        normals->data.size() < count * normals->size)
        return false;

    osg::Matrixd world;  // identity
    if (const model::Ref<model::Node> control = entry.node->getControlNode(0))
        control->accumulateMatrix(kZeroArguments, world);
    osg::Matrixd normalMatrix;
    model::getNormalMatrix(world, normalMatrix);
    // back maps smoothed world normals back into the node's space for writing.
    out.back.invert(normalMatrix);

    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t bits = entry.bits[i];
        // Vertices with no smoothing bits are left out, so entries in normals and seam.vertices
        // match each other but not vertex numbers.
        if (bits == 0)
            continue;
        const float* p = positions->data.data() + i * positions->size;
        // Points into the node's own normal data, where smooth writes its result, so that data
        // must not be resized between collect and smooth.
        float* n = normals->data.data() + i * normals->size;
        const SeamVertex vertex{osg::Vec3d(p[0], p[1], p[2]) * world, bits};
        NormalRecord normal{n, osg::Matrixd::transform3x3(osg::Vec3d(n[0], n[1], n[2]), normalMatrix)};
        // A zero normal stays zero instead of being divided by its length.
        if (normal.worldNormal.length() > 0.0)
            normal.worldNormal.normalize();
        seam.vertices.push_back(vertex);
        out.normals.push_back(normal);
    }
    if (seam.vertices.empty())
        return false;
    setBoxAndBits(seam);
    out.node = entry.node;
    seam.group = findLodGroup(*entry.node);
    return true;
}

void NormalSmoother::smooth() {
    const auto normal = [&](const SeamPlace& place) -> const NormalRecord& {
        return nodes_[place.node].normals[place.vertex];
    };
    const auto write = [&](const SeamPlace& place, const osg::Vec3d& sum) {
        // Back to local space and renormalized, then stored as floats in the first three
        // components only.
        osg::Vec3d local = osg::Matrixd::transform3x3(sum, nodes_[place.node].back);
        if (local.length() > 0.0)
            local.normalize();
        float* out = normal(place).normal;
        out[0] = float(local.x());
        out[1] = float(local.y());
        out[2] = float(local.z());
    };
    for (const SeamCluster& cluster : findSeamClusters(seams_)) {
        osg::Vec3d sum = normal(cluster.head).worldNormal;
        for (const SeamPlace& member : cluster.members)
            sum += normal(member).worldNormal;
        const double length = sum.length();
        // A cluster whose normals cancel out, or that holds a NaN, is left as it was.
        if (!(length > 0.0))
            continue;
        sum /= length;
        write(cluster.head, sum);
        for (const SeamPlace& member : cluster.members)
            write(member, sum);
    }
}
