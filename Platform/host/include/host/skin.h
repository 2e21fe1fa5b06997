// The Skin modifier: bones, and per skinned node the weights of each vertex's assigned bones. Plug-ins reach it
// through GetInterface(I_SKIN) and give the interface back with ReleaseInterface; both calls are recorded, and the
// modifier counts the interfaces not yet given back.
#pragma once

#include <map>
#include <vector>

#include "host/object.h"

class INode;

inline constexpr ULONG I_SKIN = 0x10000;

class HOSTSTUB_API ISkinContextData {
public:
    virtual ~ISkinContextData() = default;
    virtual int GetNumPoints() = 0;
    virtual int GetNumAssignedBones(int vertex) = 0;
    // The bone index (into ISkin::GetBone) of assignment j of the vertex; -1 out of range.
    virtual int GetAssignedBone(int vertex, int j) = 0;
    // 0 out of range.
    virtual float GetBoneWeight(int vertex, int j) = 0;
};

class HOSTSTUB_API ISkin {
public:
    virtual ~ISkin() = default;
    virtual int GetNumBones() = 0;
    // Null for an index out of range.
    virtual INode* GetBone(int i) = 0;
    // The weights of that node's vertices; null when the modifier does not skin that node.
    virtual ISkinContextData* GetContextInterface(INode* node) = 0;
};

namespace hoststub {

struct BoneWeight {
    int bone = 0;
    float weight = 0;
};

class HOSTSTUB_API SkinContext : public ISkinContextData {
public:
    // Assignments of one vertex in order; the vertex list grows to hold it.
    void SetVertex(int vertex, std::vector<BoneWeight> assignments);

    int GetNumPoints() override { return int(vertices_.size()); }
    int GetNumAssignedBones(int vertex) override;
    int GetAssignedBone(int vertex, int j) override;
    float GetBoneWeight(int vertex, int j) override;

private:
    const BoneWeight* at(int vertex, int j) const;
    std::vector<std::vector<BoneWeight>> vertices_;
};

class HOSTSTUB_API SkinModifier : public Modifier, private ISkin {
public:
    Class_ID ClassID() override { return SKIN_MODIFIER_CLASS_ID; }
    void* GetInterface(ULONG id) override;
    void ReleaseInterface(ULONG id, void* i) override;

    void AddBone(INode* bone) { bones_.push_back(bone); }
    // The weights of a node's vertices, made empty on first use.
    SkinContext& Context(INode* node) { return contexts_[node]; }
    // Interfaces taken and not given back.
    int OpenInterfaces() const { return open_; }

private:
    int GetNumBones() override { return int(bones_.size()); }
    INode* GetBone(int i) override;
    ISkinContextData* GetContextInterface(INode* node) override;

    std::vector<INode*> bones_;
    std::map<INode*, SkinContext> contexts_;
    int open_ = 0;
};

}  // namespace hoststub
