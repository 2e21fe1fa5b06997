// MaxHandler: uniform fields whose type word asks for a value of the host Standard material (colours, specular
// level and glossiness, map amounts, UV offsets of the diffuse slot's bitmaps). A value animated through an
// argument controller becomes an animated property keyed against its one argument; otherwise the current value
// (at time 0 for amounts and offsets) becomes a static one. Failures throw kx::ExtException naming the field,
// the word or the missing parameter. Lives for one parse; borrows the target list and the material.
#pragma once

#include "func_handler.h"
#include "host/mtl.h"
#include "property_list.h"

// The base of the handlers that read a host material.
class MtlBaseHandler : public lu::FuncHandler {};

class MaxHandler : public MtlBaseHandler {
public:
    MaxHandler(model::PropertyList& target, Mtl* material) : target_(target), material_(material) {}

    // True for the handler words (exact case); the field name does not matter.
    bool accepts(const std::string& name, const std::string& typeWord) override;
    void handle(const std::string& name, const lu::ValueList& values) override;

private:
    model::PropertyList& target_;
    Mtl* material_;
};
