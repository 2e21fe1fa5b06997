// The merge tests and merges of render and fake-light nodes.
#include <stdexcept>
#include <unordered_map>

#include "class_registry.h"
#include "kx/exception.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/fake_lights.h"
#include "nodes/mesh_prefetch.h"
#include "nodes/parent_checks.h"
#include "nodes/render_node.h"
#include "vertex_utils.h"

namespace model {

// Both chains are walked from the control node itself up to, but not including, the common parent;
// with no common parent the walk runs to the top. Visibility is tested before the level-of-detail
// case, so a pair that meets both is refused with 5.
std::uint32_t hierarchyMergeRefusal(const Node* a, const Node* b) {
    const Node* common = findCommonParent(a, b);
    if (checkParentNodes<ArgVisibilityNode>(a, common) || checkParentNodes<ArgVisibilityNode>(b, common))
        return 5;
    if (common && common->getType() == NodeType::LodNode)
        return 6;
    return 0;
}

namespace {

// Bumps the count for the reason and returns false, so a test can refuse in one statement; the
// reason must stay below 8, the size of MergeCounters.
bool refuse(MergeCounters& counters, std::uint32_t reason) {
    ++counters[reason];
    return false;
}

// What makes two parts share a control (Part::hasSameControl).
struct PartControl {
    explicit PartControl(const RenderNode::Part& part)
        : node(part.controlNode.get()), damageArgument(part.damageArgument) {}
    bool operator==(const PartControl&) const = default;
    const Node* node;
    std::uint32_t damageArgument;
};

struct PartControlHash {
    std::size_t operator()(const PartControl& c) const {
        // Uses only the two fields that operator== compares, so equal keys get equal hashes.
        return std::hash<const void*>()(c.node) * 31 + c.damageArgument;
    }
};

}  // namespace

// The walk starts at the node itself when includeSelf is set, else at its parent. The callback
// returns false as soon as a billboard is seen, which ends the walk, so the nearest one wins; an
// empty Ref comes back when there is none.
Ref<Node> RenderNode::findBillboardParent(const Node* node, bool includeSelf) {
    const Node* found = nullptr;
    visitParents(includeSelf || !node ? node : static_cast<const Node*>(node->getParent()),
                 [&](const Node* candidate) {
                     if (candidate->getType() == NodeType::BillboardNode)
                         found = candidate;
                     return found == nullptr;
                 });
    return Ref<Node>(const_cast<Node*>(found));
}

// Checks run in a fixed order, so a pair failing several tests counts only the first reason.
// Comparing a node with itself, or nodes with other than one control, gives false without a count.
// Reason 4 covers both blending mode 1 and a billboard above this node's own control; only this
// side is checked for a billboard.
bool RenderNode::canMergeWith(const RenderNode& other, MergeCounters& counters) const {
    if (&other == this || other.getNumControlNodes() != 1 || getNumControlNodes() != 1)
        return false;
    if (material != other.material)
        return refuse(counters, 0);
    // Reached only when both materials are null, since unequal ones were refused above.
    if (!material)
        throw kx::ExtException("Material of render node isn't set.", __FILE__, __LINE__);
    if (material->blending == 1)
        return refuse(counters, 4);
    if (!equalProperties(getProperties(), other.getProperties()))
        return refuse(counters, 2);
    // Only line and triangle lists may merge, and both nodes must use the same kind, since the
    // merged index list keeps the first node's kind.
    if ((indexData.kind != PrimitiveKind::Lines && indexData.kind != PrimitiveKind::Triangles) ||
        other.indexData.kind != indexData.kind)
        return refuse(counters, 3);
    const Node* mine = parts[0].controlNode.get();
    if (findBillboardParent(mine, true))
        return refuse(counters, 4);
    if (std::uint32_t reason = hierarchyMergeRefusal(mine, other.parts[0].controlNode.get()))
        return refuse(counters, reason);
    return true;
}

// The first member's attribute layout, indices and part 0 seed the result. Each later member's
// part 0 is looked up by control, and a new control gets the next part number. Example: members of
// 100, 50 and 30 vertices, where only the third has a new control, give offsets 100 and 150; the
// second keeps part 0, the third becomes part 1, and its index 0 becomes 150.
Ref<RenderNode> RenderNode::merge(const kx::vector<Ref<RenderNode>>& nodes) {
    if (nodes.size() == 1)
        return nodes[0];
    const RenderNode& first = *nodes[0];
    // Sized once for the whole group, the first member included: growing the buffers step by step copies them
    // over and over.
    std::uint64_t vertexTotal = 0;
    std::size_t indexTotal = 0;
    for (const Ref<RenderNode>& node : nodes) {
        vertexTotal += node->getVertices().getVertexCount();
        indexTotal += node->getIndices().indices.size();
    }
    Vertices mergedVertices;
    for (const auto& [semantic, attribute] : first.getVertices()) {
        VertexAttribute& merged = mergedVertices[semantic];
        merged.size = attribute.size;
        merged.data.reserve(vertexTotal * attribute.size);
        merged.data.assign(attribute.data.begin(), attribute.data.end());
    }
    kx::vector<std::uint32_t> mergedIndices;
    mergedIndices.reserve(indexTotal);
    mergedIndices.assign(first.getIndices().indices.begin(), first.getIndices().indices.end());
    Parts mergedParts{first.parts[0]};
    // The first part with the same control for each control seen, so a group of many controls stays linear.
    std::unordered_map<PartControl, std::size_t, PartControlHash> partOf{{PartControl(first.parts[0]), 0}};
    Ref<RenderNode> merged = ClassRegistry::instance().create<RenderNode>();
    for (std::size_t n = 1; n < nodes.size(); ++n) {
        prefetchMeshesAhead(nodes, n);
        const RenderNode& node = *nodes[n];
        const Part& part = node.parts[0];
        // try_emplace stores mergedParts.size() before the push, which is exactly the index the
        // pushed part gets; a known control keeps its earlier index.
        const auto [entry, added] = partOf.try_emplace(PartControl(part), mergedParts.size());
        if (added)
            mergedParts.push_back(part);
        const std::size_t k = entry->second;
        // Taken before the append, this is where the member's first vertex lands and how far its
        // indices are shifted.
        const auto offset = static_cast<std::uint32_t>(mergedVertices.getVertexCount());
        // Indices appended without their vertices would point past the mesh.
        if (!mergedVertices.append(node.getVertices()))
            throw kx::ExtException("Vertices of merged render nodes don't match.", __FILE__, __LINE__);
        // Renumbered in place: a copy of every member's vertices first cost as much as the append.
        utils::remapControlIndex(mergedVertices, 0, static_cast<std::uint32_t>(k), offset);
        for (std::uint32_t index : node.getIndices().indices)
            mergedIndices.push_back(index + offset);
    }
    // The material goes in first: setGeometry checks the vertices against the material's vertex
    // format and would drop the merged geometry without it.
    merged->setMaterial(first.material);
    merged->setGeometry(std::move(mergedVertices), Indices(first.getIndices().kind, std::move(mergedIndices)),
                        std::move(mergedParts));
    merged->root = first.root;
    return merged;
}

// Unlike the render-node test, there is no line/triangle restriction and no blending or billboard
// check. A material that is not a PropertiesSet, or whose COLOR1 is not one float wide, gives
// false without a count.
bool NumberNode::canMergeWith(const NumberNode& other, MergeCounters& counters) const {
    if (&other == this || parts.size() != 1 || other.parts.size() != 1)
        return false;
    if (material != other.material)
        return refuse(counters, 0);
    if (!equalProperties(getProperties(), other.getProperties()))
        return refuse(counters, 2);
    const VertexFormat* format = materialFormat();
    if (!format || (*format)[Color1] != 1)
        return false;
    // One kind is kept for the merged index list: lines appended to triangles would corrupt the mesh.
    if (other.indexData.kind != indexData.kind)
        return refuse(counters, 3);
    if (std::uint32_t reason = hierarchyMergeRefusal(parts[0].controlNode.get(), other.parts[0].controlNode.get()))
        return refuse(counters, reason);
    return true;
}

// The checks both fake-light kinds make before comparing their control nodes.
static bool lightsMayMerge(const BaseRenderNode& node, const BaseRenderNode& other, MergeCounters& counters) {
    if (&other == &node)
        return false;
    if (node.material != other.material)
        return refuse(counters, 0);
    if (other.getNumControlNodes() != 1 || node.getNumControlNodes() != 1)
        return false;
    if (!equalProperties(node.getProperties(), other.getProperties()))
        return refuse(counters, 2);
    return true;
}

bool FakeOmniLightsNode::canMergeWith(const FakeOmniLightsNode& other, MergeCounters& counters) const {
    if (!lightsMayMerge(*this, other, counters))
        return false;
    if (std::uint32_t reason = hierarchyMergeRefusal(controlNodes[0].get(), other.controlNodes[0].get()))
        return refuse(counters, reason);
    return true;
}

// Lights keep their order. Each light's control is searched for in the merged list by Ref
// equality, and its controlIndex is rewritten to that position. Example: a node with controls [X,
// Y] whose lights use 1 then 0 yields controls [Y, X] and indices 0, 1; a later light on X gets 1.
// Controls that no light uses are not carried over.
Ref<FakeOmniLightsNode> FakeOmniLightsNode::merge(const kx::vector<Ref<FakeOmniLightsNode>>& nodes) {
    if (nodes.size() == 1)
        return nodes[0];
    Ref<FakeOmniLightsNode> merged = ClassRegistry::instance().create<FakeOmniLightsNode>();
    kx::vector<Ref<Node>> controls;
    kx::vector<FakeOmniLight> lights;
    controls.reserve(8);
    lights.reserve(32);
    for (const auto& node : nodes) {
        for (const FakeOmniLight& light : node->lights) {
            const Ref<Node>& control = node->controlNodes[light.controlIndex];
            std::size_t k = 0;
            while (k < controls.size() && controls[k] != control)
                ++k;
            if (k == controls.size())
                controls.push_back(control);
            lights.push_back(light);
            lights.back().controlIndex = static_cast<std::uint32_t>(k);
        }
    }
    merged->setLights(lights);
    merged->controlNodes = controls;
    merged->setMaterial(nodes[0]->material);
    merged->root = nodes[0]->root;
    return merged;
}

// Reason 7 covers a first-control direction differing by more than 1e-5, and a pair where one node
// has a directions list and the other has none.
bool FakeSpotLightsNode::canMergeWith(const FakeSpotLightsNode& other, MergeCounters& counters) const {
    if (!lightsMayMerge(*this, other, counters))
        return false;
    if (std::uint32_t reason =
            hierarchyMergeRefusal(controls[0].controlNode.get(), other.controls[0].controlNode.get()))
        return refuse(counters, reason);
    if (!isEqual(controls[0].direction, other.controls[0].direction, 1e-5f))
        return refuse(counters, 7);
    if (directions.empty() != other.directions.empty())
        return refuse(counters, 7);
    return true;
}

// A control is shared only when both its node and its direction match within 1e-5, so one node
// under two directions yields two controls. Directions are kept only when the first member has
// them; each is taken per light by its position j, and a member with fewer directions than lights
// throws std::out_of_range.
Ref<FakeSpotLightsNode> FakeSpotLightsNode::merge(const kx::vector<Ref<FakeSpotLightsNode>>& nodes) {
    if (nodes.size() == 1)
        return nodes[0];
    const bool withDirections = !nodes[0]->directions.empty();
    Ref<FakeSpotLightsNode> merged = ClassRegistry::instance().create<FakeSpotLightsNode>();
    kx::vector<FakeSpotControl> controls;
    kx::vector<FakeSpotLight> lights;
    kx::vector<osg::Vec3f> mergedDirections;
    controls.reserve(8);
    lights.reserve(32);
    mergedDirections.reserve(32);
    for (const auto& node : nodes) {
        for (std::size_t j = 0; j < node->lights.size(); ++j) {
            const FakeSpotLight& light = node->lights[j];
            const FakeSpotControl& control = node->controls[light.controlIndex];
            std::size_t k = 0;
            while (k < controls.size() && !(controls[k].controlNode == control.controlNode &&
                                            isEqual(controls[k].direction, control.direction, 1e-5f)))
                ++k;
            if (k == controls.size())
                controls.push_back(control);
            lights.push_back(light);
            lights.back().controlIndex = static_cast<std::uint32_t>(k);
            if (withDirections) {
                if (j >= node->directions.size())
                    throw std::out_of_range("Expected idx < size()");
                mergedDirections.push_back(node->directions[j]);
            }
        }
    }
    merged->setLights(lights);
    merged->controls = controls;
    merged->setMaterial(nodes[0]->material);
    merged->root = nodes[0]->root;
    // Version 2 is set only when some direction was actually collected.
    if (withDirections) {
        merged->directions = mergedDirections;
        if (!merged->directions.empty())
            merged->setVersion(2);
    }
    return merged;
}

}  // namespace model
