// Conversion of the deck material (eight bitmap parameters) into the fixed "deck_material": slots 0 to 7 take the
// bitmaps in parameter order, on texture-coordinate sets fed by host channels 1 and 2.
#pragma once

#include "host/node.h"
#include "materials/material_conversion.h"

// Empty, with the reasons in the export error list, when the material has no parameters or a bitmap parameter is
// missing, unset or names no file.
MaterialConversion createDeckMaterial(Mtl* host, INode* node);
