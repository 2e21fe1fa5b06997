#include "meshes/normal_smoother.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "normal_matrix.h"

namespace {

constexpr double kPositionTolerance = 0.001;

bool samePlace(const osg::Vec3d& a, const osg::Vec3d& b) {
    return std::fabs(a.x() - b.x()) <= kPositionTolerance && std::fabs(a.y() - b.y()) <= kPositionTolerance &&
           std::fabs(a.z() - b.z()) <= kPositionTolerance;
}

bool boxesTouch(const osg::Vec3d& minA, const osg::Vec3d& maxA, const osg::Vec3d& minB, const osg::Vec3d& maxB) {
    for (int axis = 0; axis < 3; ++axis)
        if (std::max(minA[axis], minB[axis]) > std::min(maxA[axis], maxB[axis]))
            return false;
    return true;
}

const model::DummyArguments kZeroArguments;

}  // namespace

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
    if (!mesh || mesh->getNumControlNodes() != 1)
        return;
    const auto* material = dynamic_cast<const model::PropertiesSet*>(mesh->getMaterial().get());
    if (!material || material->vertexFormat[model::Normal0] == 0)
        return;
    pending_.push_back(Pending{model::Ref<model::BaseMeshRenderNode>(mesh), bits});
}

void NormalSmoother::clear() {
    pending_.clear();
    nodes_.clear();
}

void NormalSmoother::collect(const model::RootNode& root) {
    // Most scenes smooth nothing; a set of every render node would cost more than all the rest.
    if (pending_.empty())
        return;
    kx::vector<const model::BaseRenderNode*> listed;
    listed.reserve(root.renderNodes.size());
    for (const auto& node : root.renderNodes)
        listed.push_back(node.get());
    std::sort(listed.begin(), listed.end());
    for (const Pending& entry : pending_) {
        if (!std::binary_search(listed.begin(), listed.end(), entry.node.get()))
            continue;
        NodeRecord record;
        if (buildRecord(entry, record))
            nodes_.push_back(std::move(record));
    }
    pending_.clear();
}

bool NormalSmoother::buildRecord(const Pending& entry, NodeRecord& out) const {
    model::Vertices& vertices = entry.node->getVertices();
    model::VertexAttribute* positions = vertices.findAttribute(model::Position0);
    model::VertexAttribute* normals = vertices.findAttribute(model::Normal0);
    if (!positions || !normals || positions->size < 3 || normals->size < 3)
        return false;
    const std::uint64_t count = vertices.getVertexCount();
    if (count != entry.bits.size() || positions->data.size() < count * positions->size ||
        normals->data.size() < count * normals->size)
        return false;

    osg::Matrixd world;  // identity
    if (const model::Ref<model::Node> control = entry.node->getControlNode(0))
        control->accumulateMatrix(kZeroArguments, world);
    osg::Matrixd normalMatrix;
    model::getNormalMatrix(world, normalMatrix);
    out.back.invert(normalMatrix);

    constexpr double kLargest = std::numeric_limits<float>::max();
    out.min.set(kLargest, kLargest, kLargest);
    out.max.set(-kLargest, -kLargest, -kLargest);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t bits = entry.bits[i];
        if (bits == 0)
            continue;
        const float* p = positions->data.data() + i * positions->size;
        float* n = normals->data.data() + i * normals->size;
        VertexRecord vertex{n, osg::Vec3d(p[0], p[1], p[2]) * world,
                            osg::Matrixd::transform3x3(osg::Vec3d(n[0], n[1], n[2]), normalMatrix), bits};
        if (vertex.worldNormal.length() > 0.0)
            vertex.worldNormal.normalize();
        for (int axis = 0; axis < 3; ++axis) {
            out.min[axis] = std::min(out.min[axis], vertex.worldPosition[axis]);
            out.max[axis] = std::max(out.max[axis], vertex.worldPosition[axis]);
        }
        out.vertices.push_back(vertex);
    }
    if (out.vertices.empty())
        return false;
    for (std::uint32_t bits : entry.bits)
        out.bits |= bits;
    out.node = entry.node;
    out.group = findLodGroup(*entry.node);
    return true;
}

void NormalSmoother::smooth() {
    struct Cluster {
        const VertexRecord* head;
        const NodeRecord* headNode;
        kx::vector<std::pair<const VertexRecord*, const NodeRecord*>> members;
    };
    kx::vector<Cluster> clusters;
    for (std::size_t ia = 0; ia < nodes_.size(); ++ia) {
        const NodeRecord& A = nodes_[ia];
        for (std::size_t ib = ia + 1; ib < nodes_.size(); ++ib) {
            const NodeRecord& B = nodes_[ib];
            if (!boxesTouch(A.min, A.max, B.min, B.max) || (A.bits & B.bits) == 0 || A.group != B.group)
                continue;
            for (const VertexRecord& a : A.vertices) {
                if ((a.bits & B.bits) == 0)
                    continue;
                for (const VertexRecord& b : B.vertices) {
                    if ((a.bits & b.bits) == 0 || !samePlace(a.worldPosition, b.worldPosition))
                        continue;
                    Cluster* found = nullptr;
                    for (Cluster& cluster : clusters) {
                        if ((cluster.head->bits & a.bits) != 0 && cluster.headNode->group == A.group &&
                            samePlace(cluster.head->worldPosition, a.worldPosition)) {
                            found = &cluster;
                            break;
                        }
                    }
                    if (found)
                        found->members.emplace_back(&b, &B);
                    else
                        clusters.push_back(Cluster{&a, &A, {{&b, &B}}});
                }
            }
        }
    }

    auto write = [](const VertexRecord& vertex, const NodeRecord& node, const osg::Vec3d& sum) {
        osg::Vec3d local = osg::Matrixd::transform3x3(sum, node.back);
        if (local.length() > 0.0)
            local.normalize();
        vertex.normal[0] = float(local.x());
        vertex.normal[1] = float(local.y());
        vertex.normal[2] = float(local.z());
    };
    for (const Cluster& cluster : clusters) {
        osg::Vec3d sum = cluster.head->worldNormal;
        for (const auto& member : cluster.members)
            sum += member.first->worldNormal;
        const double length = sum.length();
        if (!(length > 0.0))
            continue;
        sum /= length;
        write(*cluster.head, *cluster.headNode, sum);
        for (const auto& member : cluster.members)
            write(*member.first, *member.second, sum);
    }
}
