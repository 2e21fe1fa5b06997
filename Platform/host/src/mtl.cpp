#include "host/mtl.h"

Texmap* ISubMap::GetSubTexmap(int i) { return i >= 0 && i < int(slots_.size()) ? slots_[i].map : nullptr; }

void ISubMap::SetSubTexmap(int i, Texmap* m) {
    if (i >= 0 && i < int(slots_.size()))
        slots_[i].map = m;
}

MSTR ISubMap::GetSubTexmapSlotName(int i, bool) { return i >= 0 && i < int(slots_.size()) ? slots_[i].name : MSTR(); }

int ISubMap::SubTexmapOn(int i) { return i >= 0 && i < int(slots_.size()) && slots_[i].on; }

void ISubMap::AddSubTexmapSlot(const MSTR& name, Texmap* map, bool on) { slots_.push_back(Slot{name, map, on}); }

void ISubMap::SetSubTexmapOn(int i, bool on) {
    if (i >= 0 && i < int(slots_.size()))
        slots_[i].on = on;
}

MtlBase::MtlBase() { HostOwned(); }

MtlBase::~MtlBase() = default;

IParamBlock2* MtlBase::GetParamBlock(int i) { return i >= 0 && i < NumParamBlocks() ? blocks_[i].get() : nullptr; }

IParamBlock2* MtlBase::GetParamBlockByID(short id) {
    for (auto& block : blocks_)
        if (block->ID() == id)
            return block.get();
    return nullptr;
}

IParamBlock2* MtlBase::AddParamBlock(ParamBlockDesc2 desc) {
    blocks_.push_back(std::make_unique<IParamBlock2>(std::move(desc)));
    return blocks_.back().get();
}

Animatable* MtlBase::SubAnim(int i) { return i >= 0 && i < NumSubs() ? subs_[i].second : nullptr; }

MSTR MtlBase::SubAnimName(int i, bool) { return i >= 0 && i < NumSubs() ? subs_[i].first : MSTR(); }

Mtl* Mtl::GetSubMtl(int i) const { return i >= 0 && i < NumSubMtls() ? subs_[i] : nullptr; }

void Mtl::SetSubMtl(int i, Mtl* m) {
    if (i < 0 || i > 0xffff)  // a face's material id has 16 bits
        return;
    if (i >= NumSubMtls())
        subs_.resize(i + 1, nullptr);
    subs_[i] = m;
}

Color Mtl::GetAmbient(int, BOOL) { return ambient_; }

Color Mtl::GetDiffuse(int, BOOL) { return diffuse_; }

void Mtl::SetAmbient(const Color& c, TimeValue) { ambient_ = c; }

void Mtl::SetDiffuse(const Color& c, TimeValue) { diffuse_ = c; }
