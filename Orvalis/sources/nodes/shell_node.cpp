/*
 * Geometry bodies of the collision nodes. The two triangle meshes hand transforms, boxes and
 * degenerate-face removal to shared vertex and index utilities. The segment node does the same
 * work itself on its point pairs, using local helpers. The skin node's control slots map to its
 * bone pointers, and each bone gives back its hierarchy node.
 */
#include "nodes/shell_node.h"

#include <cmath>
#include <utility>

#include "mesh_functions.h"
#include "vertex_utils.h"

namespace model {

bool ShellNode::applyTransform(std::uint32_t, const osg::Matrixd& m) {
    utils::transformVertices(vertices, m, 0);
    return true;
}

BoundingBox ShellNode::getBoundingBox() const { return utils::calcVerticesBoundingBox(vertices, 0); }

std::uint32_t ShellNode::removeDegenerateFaces() { return removeDegenerateTriangles(indexData, vertices); }

void ShellNode::setGeometry(const VertexFormat& format, Vertices newVertices, Indices newIndices) {
    // On a mismatch nothing changes, so this call never stores vertices that disagree with the
    // stored format.
    if (!newVertices.hasFormat(format))
        return;
    vertices = std::move(newVertices);
    indexData = std::move(newIndices);
    vertexFormat = format;
}

namespace {

// Treats p as a row vector times m, so the translation comes from row 3. With m a pure translation
// by (1, 2, 3), the origin maps to (1, 2, 3). Sums are taken in double, then narrowed to float.
osg::Vec3f transformPoint(const osg::Vec3f& p, const osg::Matrixd& m) {
    const double x = p.x(), y = p.y(), z = p.z();
    return osg::Vec3f(static_cast<float>(x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0)),
                      static_cast<float>(x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1)),
                      static_cast<float>(x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2)));
}

// The box holds minima in elements 0 to 2 and maxima in 3 to 5, and each axis is widened
// independently.
void extend(BoundingBox& box, const osg::Vec3f& p) {
    for (int a = 0; a < 3; ++a) {
        if (box[a] > p[a])
            box[a] = p[a];
        if (p[a] > box[3 + a])
            box[3 + a] = p[a];
    }
}

bool isPoint(const Segment& segment) {
    for (int a = 0; a < 3; ++a) {
        // Negated so that a NaN coordinate never counts as a match and such a segment is kept.
        // Ends (0, 0, 0) and (0, 0, 0.000005) count as one point.
        if (!(std::fabs(segment.from[a] - segment.to[a]) <= 1e-5f))
            return false;
    }
    return true;
}

}  // namespace

bool SegmentsNode::applyTransform(std::uint32_t, const osg::Matrixd& m) {
    for (Segment& segment : segments) {
        segment.from = transformPoint(segment.from, m);
        segment.to = transformPoint(segment.to, m);
    }
    return true;
}

BoundingBox SegmentsNode::getBoundingBox() const {
    BoundingBox box = kEmptyBox;
    for (const Segment& segment : segments) {
        extend(box, segment.from);
        extend(box, segment.to);
    }
    return box;
}

std::uint32_t SegmentsNode::removeDegenerateFaces() {
    const std::size_t before = segments.size();
    std::erase_if(segments, isPoint);
    return static_cast<std::uint32_t>(before - segments.size());
}

Ref<Node> ShellSkinNode::getControlNode(std::uint64_t i) const {
    // A null bone slot yields an empty reference.
    IBone* bone = bones[i];
    return bone ? Ref<Node>(bone->getNode()) : Ref<Node>();
}

void ShellSkinNode::setControlNode(std::uint64_t i, Ref<Node> node) {
    // A non-bone node leaves the slot's previous bone in place.
    if (auto* bone = dynamic_cast<IBone*>(node.get()))
        bones[i] = bone;
}

BoundingBox ShellSkinNode::getBoundingBox() const { return utils::calcVerticesBoundingBox(vertices, 0); }

std::uint32_t ShellSkinNode::removeDegenerateFaces() { return removeDegenerateTriangles(indexData, vertices); }

std::uint32_t ShellSkinNode::getNumFaces() const { return countFaces(indexData); }

}  // namespace model
