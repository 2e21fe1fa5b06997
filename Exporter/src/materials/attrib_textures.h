// The textures of a material described by the material attribute.
#pragma once

#include <string>

#include "host/mtl.h"
#include "kx/containers.h"
#include "material.h"
#include "pellmark/IMaterialDesc.h"

// Fills the material's texture slots, channel entries and TEXCOORD counts from the description's texture records,
// collects the records' uniform texts into uniformText and the host channel of each texture-coordinate set into
// channels. Textures share a set only when they read one host channel through equal matrices, since a set's
// coordinates are baked through one matrix. Records whose map is missing, has no mapping channel or is no bitmap
// are skipped. An unknown slot name or more than 8 sets is reported to the export error list and gives false.
bool setupTextures(Mtl* host, const IMaterialDesc& desc, model::PropertiesSet& material, std::string& uniformText,
                   kx::vector<std::uint32_t>& channels);
