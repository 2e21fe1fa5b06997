// Skin weights of one vertex of a skinned host mesh as a record's four weights and bone-index bytes. Assignments
// of weight 1e-5 or less are dropped (not redistributed); at most four may remain. A bone-index byte is the
// position of the bone in the skin node's recorded bone list; a bone not in that list keeps byte 0 and its weight.
// Failures throw kx::ExtException ("No skin.", "No skin context.", "Only 4 bones could affect vertex, now N");
// the skin interface is given back on every way out.
#pragma once

#include <array>
#include <cstdint>

#include "host/node.h"
#include "host/object.h"
#include "host/skin.h"
#include "nodes/render_node.h"
#include "scene/bones_registry.h"

void readSkin(const BonesRegistry& bones, INode* node, Modifier* skinModifier, std::uint32_t vertex,
              const model::SkinNode* skinNode, std::array<std::uint8_t, 4>& boneIndices,
              std::array<float, 4>& weights);

// The host's skin interface of a modifier, given back when the holder goes.
class SkinInterface {
public:
    explicit SkinInterface(Modifier* modifier);
    ~SkinInterface();
    SkinInterface(const SkinInterface&) = delete;
    SkinInterface& operator=(const SkinInterface&) = delete;

    // Null when the modifier has none.
    ISkin* get() const { return skin_; }

private:
    Modifier* modifier_;
    ISkin* skin_;
};
