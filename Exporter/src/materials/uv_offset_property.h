// The UV offset of one layer of a material's "Diffuse Color" map slot as a model property.
#pragma once

#include <cstdint>
#include <string>

#include "host/mtl.h"
#include "property.h"

// Static (U, V) unless an offset is animated through an argument controller; animated keys hold (-U, V), the
// other offset sampled at each key's time (the static one when it is not animated). (0, 0) without a bitmap in
// that layer. Animated offsets on two different arguments throw kx::ExtException.
model::Ref<model::IProperty> makeUvOffsetProperty(Mtl* material, const std::string& name, std::uint32_t layer);
