/*
 * Bodies of the drawable nodes. Each forEachArgument adds its own arguments after its base
 * class's. Boxes are computed from the vertices by control index. The geometry setters check the
 * new vertices against the material's vertex format first and leave the node unchanged when they
 * do not match.
 */
#include "nodes/render_node.h"

#include <utility>

#include "mesh_functions.h"
#include "vertex_utils.h"

namespace model {

void BaseRenderNode::forEachArgument(const std::function<void(std::uint32_t)>& function) const {
    BaseNode::forEachArgument(function);
    // A node without a material reports only its own arguments.
    if (material)
        material->forEachArgument(function);
}

kx::vector<BoundingBox> BaseRenderNode::getBoundingBoxes() const {
    kx::vector<BoundingBox> boxes;
    for (std::uint64_t slot = 0; slot < getNumControlNodes(); ++slot)
        boxes.push_back(getBoundingBox(static_cast<std::uint32_t>(slot)));
    return boxes;
}

std::uint32_t BaseMeshRenderNode::removeDegenerateFaces() { return removeDegenerateTriangles(indexData, vertices); }

std::uint32_t BaseMeshRenderNode::getNumFaces() const { return countFaces(indexData); }

BoundingBox BaseMeshRenderNode::getBoundingBox(std::uint32_t controlIndex) const {
    return utils::calcVerticesBoundingBox(vertices, controlIndex);
}

kx::vector<BoundingBox> BaseMeshRenderNode::getBoundingBoxes() const {
    return utils::calcVerticesBoundingBoxes(vertices, getNumControlNodes());
}

// Both a null material and one of another class give null, which makes every setGeometry refuse.
const VertexFormat* BaseMeshRenderNode::materialFormat() const {
    const auto* set = dynamic_cast<const PropertiesSet*>(material.get());
    return set ? &set->vertexFormat : nullptr;
}

// Starts with one part, so a fresh node has a part 0.
RenderNode::RenderNode() : parts(1) {}

bool RenderNode::applyTransform(std::uint32_t i, const osg::Matrixd& m) {
    utils::transformVertices(vertices, m, i);
    return true;
}

// Parts sharing a damage argument each report it; nothing is deduplicated.
void RenderNode::forEachArgument(const std::function<void(std::uint32_t)>& function) const {
    BaseRenderNode::forEachArgument(function);
    for (const Part& part : parts) {
        if (part.damageArgument != kNoArgument)
            function(part.damageArgument);
    }
}

void RenderNode::setGeometry(Vertices newVertices, Indices newIndices) {
    const VertexFormat* format = materialFormat();
    if (newVertices.empty() || newIndices.indices.empty() || !format || !newVertices.hasFormat(*format))
        return;
    vertices = std::move(newVertices);
    indexData = std::move(newIndices);
    // resize(1) keeps an existing part 0 with its control node, and adds a part only when parts
    // was empty.
    parts.resize(1);
    parts[0].damageArgument = kNoArgument;
    // With four-float positions, the fourth float of every vertex is set to 0, moving each vertex
    // to part 0: for data x,y,z,c,x,y,z,c the floats at 3 and 7 are cleared.
    if (VertexAttribute* positions = vertices.findAttribute(Position0); positions && positions->size == 4) {
        for (std::size_t at = 3; at < positions->data.size(); at += 4)
            positions->data[at] = 0.0f;
    }
}

void RenderNode::setGeometry(const Vertices& newVertices, const Indices& newIndices, const Parts& newParts) {
    setGeometry(Vertices(newVertices), Indices(newIndices), Parts(newParts));
}

// Unlike the two-argument form, empty buffers are accepted and the vertices' control slots are
// kept as given.
void RenderNode::setGeometry(Vertices&& newVertices, Indices&& newIndices, Parts&& newParts) {
    const VertexFormat* format = materialFormat();
    if (!format || !newVertices.hasFormat(*format))
        return;
    vertices = std::move(newVertices);
    indexData = std::move(newIndices);
    parts = std::move(newParts);
}

void RenderNode::setWaterMask(std::uint32_t mask) {
    waterMask = mask;
    // A zero mask leaves an earlier version 1 in place.
    if (mask != 0)
        setVersion(1);
}

void NumberNode::forEachArgument(const std::function<void(std::uint32_t)>& function) const {
    RenderNode::forEachArgument(function);
    for (const auto& list : digits) {
        for (const NumberDigit& digit : list) {
            if (digit.argument0 != kNoArgument)
                function(digit.argument0);
            if (digit.argument1 != kNoArgument)
                function(digit.argument1);
        }
    }
}

Ref<Node> SkinNode::getControlNode(std::uint64_t i) const {
    IBone* bone = bones[i];
    return bone ? Ref<Node>(bone->getNode()) : Ref<Node>();
}

void SkinNode::setControlNode(std::uint64_t i, Ref<Node> node) {
    // A null or non-bone node leaves bones[i] as it was.
    if (auto* bone = dynamic_cast<IBone*>(node.get()))
        bones[i] = bone;
}

bool SkinNode::applyTransform(std::uint32_t i, const osg::Matrixd& m) {
    utils::transformVertices(vertices, m, i);
    return true;
}

void SkinNode::forEachArgument(const std::function<void(std::uint32_t)>& function) const {
    BaseRenderNode::forEachArgument(function);
    if (damageArgument != kNoArgument)
        function(damageArgument);
}

void SkinNode::setGeometry(Vertices newVertices, Indices newIndices) {
    const VertexFormat* format = materialFormat();
    if (!format || !newVertices.hasFormat(*format))
        return;
    vertices = std::move(newVertices);
    indexData = std::move(newIndices);
}

void SkinNode::setBoundingBox(const BoundingBox& box) {
    boundingBox = box;
    // An invalid box on a node already at version 1 stores 0 again.
    setVersion(isValidBox(box) ? 1 : 0);
}

}  // namespace model
