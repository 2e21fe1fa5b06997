/*
 * Stores per-vertex lists of bone weights for a skin context and exposes a skin modifier's bones
 * and per-node contexts through the ISkin interface. Every reader goes through at(), which checks
 * both indices, so out-of-range queries give -1, 0 or 0.0f instead of reading past the lists. The
 * modifier counts ISkin hand-outs in open_.
 */
#include "host/skin.h"

#include "hoststub_log.h"

namespace hoststub {

void SkinContext::SetVertex(int vertex, std::vector<BoneWeight> assignments) {
    // Negative indices are ignored; an index at or past GetNumPoints grows the list to index + 1
    // entries before the assignments are stored.
    if (vertex < 0)
        return;
    if (vertex >= GetNumPoints())
        vertices_.resize(vertex + 1);
    vertices_[vertex] = std::move(assignments);
}

const BoneWeight* SkinContext::at(int vertex, int j) const {
    if (vertex < 0 || vertex >= int(vertices_.size()) || j < 0 || j >= int(vertices_[vertex].size()))
        return nullptr;
    return &vertices_[vertex][j];
}

int SkinContext::GetNumAssignedBones(int vertex) {
    return vertex >= 0 && vertex < GetNumPoints() ? int(vertices_[vertex].size()) : 0;
}

int SkinContext::GetAssignedBone(int vertex, int j) {
    const BoneWeight* a = at(vertex, j);
    return a ? a->bone : -1;
}

float SkinContext::GetBoneWeight(int vertex, int j) {
    const BoneWeight* a = at(vertex, j);
    return a ? a->weight : 0.0f;
}

void* SkinModifier::GetInterface(ULONG id) {
    recordf("Skin.GetInterface(%#x)", unsigned(id));
    if (id != I_SKIN)
        return Modifier::GetInterface(id);
    ++open_;
    return static_cast<ISkin*>(this);
}

void SkinModifier::ReleaseInterface(ULONG id, void* i) {
    recordf("Skin.ReleaseInterface(%#x)", unsigned(id));
    // The count drops only for an I_SKIN release whose pointer is null or this modifier's ISkin,
    // and only while it is above zero.
    if (id == I_SKIN && (!i || i == static_cast<ISkin*>(this)) && open_ > 0)
        --open_;
}

INode* SkinModifier::GetBone(int i) { return i >= 0 && i < GetNumBones() ? bones_[i] : nullptr; }

ISkinContextData* SkinModifier::GetContextInterface(INode* node) {
    auto it = contexts_.find(node);
    return it == contexts_.end() ? nullptr : &it->second;
}

}  // namespace hoststub
