// Materials and maps. Both are MtlBase: a name, sub-texmap slots (ISubMap: a slot has a display name, a map or
// none, and an on switch), parameter blocks, and named sub-animatables. A generic Mtl is a record of a class id
// and sub-material slots; Standard materials are StdMat2 (std_mat.h), maps Texmap (texmap.h).
// The scene owns every material and map (hoststub::Scene); slots, sub-materials and sub-animatables only point at
// them, except the parameter blocks, which their material or map owns.
#pragma once

#include <memory>
#include <vector>

#include "host/math.h"
#include "host/param_block.h"
#include "host/reference.h"

class Texmap;

inline constexpr SClass_ID MATERIAL_CLASS_ID = 0xc00;
inline constexpr SClass_ID TEXMAP_CLASS_ID = 0xc10;

// Material and map classes the plug-ins name (besides the Standard and Multi/Sub-Object classes of types.h).
inline constexpr Class_ID SHELL_MTL_CLASS_ID{0x255, 0};
inline constexpr Class_ID DECK_MTL_CLASS_ID{0xcc02d, 0x5b07b};
inline constexpr Class_ID BITMAP_TEX_CLASS_ID{0x240, 0};

class HOSTSTUB_API ISubMap {
public:
    virtual ~ISubMap() = default;

    virtual int NumSubTexmaps() { return int(slots_.size()); }
    // Null for an empty slot or an index out of range.
    virtual Texmap* GetSubTexmap(int i);
    // Out of range: nothing.
    virtual void SetSubTexmap(int i, Texmap* m);
    // Empty for an index out of range.
    virtual MSTR GetSubTexmapSlotName(int i, bool localized = true);
    virtual int SubTexmapOn(int i);

    // Appends a slot.
    void AddSubTexmapSlot(const MSTR& name, Texmap* map = nullptr, bool on = true);
    void SetSubTexmapOn(int i, bool on);

private:
    struct Slot {
        MSTR name;
        Texmap* map = nullptr;
        bool on = true;
    };
    std::vector<Slot> slots_;
};

class HOSTSTUB_API MtlBase : public ReferenceTarget, public ISubMap {
public:
    // Held by the scene or its owner, never by the references made to it.
    MtlBase();
    ~MtlBase() override;

    const MSTR& GetName() const { return name_; }
    void SetName(const MSTR& name) { name_ = name; }

    int NumParamBlocks() override { return int(blocks_.size()); }
    // Null for an index or id the object does not have.
    IParamBlock2* GetParamBlock(int i) override;
    IParamBlock2* GetParamBlockByID(short id) override;
    // A new block owned by this object.
    IParamBlock2* AddParamBlock(ParamBlockDesc2 desc);

    int NumSubs() override { return int(subs_.size()); }
    Animatable* SubAnim(int i) override;
    MSTR SubAnimName(int i, bool localized = true) override;
    void AddSubAnim(const MSTR& name, Animatable* anim) { subs_.emplace_back(name, anim); }

private:
    MSTR name_;
    std::vector<std::unique_ptr<IParamBlock2>> blocks_;
    std::vector<std::pair<MSTR, Animatable*>> subs_;
};

class HOSTSTUB_API Mtl : public MtlBase {
public:
    explicit Mtl(Class_ID cid = STANDARD_MTL_CLASS_ID) : classID_(cid) {}

    Class_ID ClassID() override { return classID_; }
    SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }

    int NumSubMtls() const { return int(subs_.size()); }
    // Null for an empty slot or an index out of range.
    Mtl* GetSubMtl(int i) const;
    // Grows the slot list when i is beyond its end; i above 0xffff, which no material id names, is refused.
    void SetSubMtl(int i, Mtl* m);

    virtual Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE);
    virtual Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE);
    virtual void SetAmbient(const Color& c, TimeValue t);
    virtual void SetDiffuse(const Color& c, TimeValue t);

private:
    Class_ID classID_;
    std::vector<Mtl*> subs_;
    Color ambient_, diffuse_{0.5f, 0.5f, 0.5f};
};

// The scene's materials in order; an entry may be empty.
class HOSTSTUB_API MtlBaseLib {
public:
    int Count() const { return int(entries_.size()); }
    // Null for an empty entry or an index out of range.
    MtlBase* operator[](int i) const { return i >= 0 && i < Count() ? entries_[i] : nullptr; }
    void Append(MtlBase* m) { entries_.push_back(m); }
    void Clear() { entries_.clear(); }

private:
    std::vector<MtlBase*> entries_;
};
