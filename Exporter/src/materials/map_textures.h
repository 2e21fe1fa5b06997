// Maps of a material's map slots and the model textures made from them.
#pragma once

#include <cstdint>
#include <string>

#include "host/texmap.h"
#include "material.h"

// The map in the first switched-on sub-map slot whose label equals slotLabel ignoring ASCII case. A map without
// sub-maps answers for layer 0 only; a layered map keeps layer n at its sub-map 2n. Null when there is none.
Texmap* findMaterialTexmap(MtlBase* material, const std::string& slotLabel, std::uint32_t layer);

// The file name of a bitmap path without folder and extension, as UTF-8.
std::string getMapBaseName(const MCHAR* path);

// Clears the texture's name; a bitmap texture then fills name (lower case), address modes (mirror or wrap) and
// the UV matrix, whose U or V column is doubled when that direction is mirrored. Any other map leaves it unset.
void fillTextureFromMap(Texmap* map, model::Texture& texture);
