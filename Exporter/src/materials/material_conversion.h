// What one conversion of a host material gives: the model material (empty when the conversion failed) and the host
// mapping channel behind each of its texture-coordinate sets (entry k feeds TEXCOORDk).
#pragma once

#include <cstdint>

#include "kx/containers.h"
#include "kx/ptr.h"
#include "material.h"

struct MaterialConversion {
    kx::Ptr<model::PropertiesSet> material;
    kx::vector<std::uint32_t> channels;
};
