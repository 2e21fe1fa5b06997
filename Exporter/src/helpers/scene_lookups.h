// Lookups in the host scene; each answers null when there is nothing to find.
#pragma once

#include "host/cust_attrib.h"
#include "host/node.h"
#include "pellmark/IMaterialAttrib.h"

namespace utils {

// The first Skin modifier met going down the node's stack of derived objects, from the top.
Modifier* findSkinModifier(INode* node);
// The first custom attribute of the material with the material attribute's class id.
CustAttrib* findMaterialAttrib(Mtl* material);
// The first sub-animatable whose localised display name equals the name exactly.
Animatable* findSubAnim(Animatable* animatable, const MCHAR* name);
// findSubAnim step by step along the names; the animatable itself for an empty path.
Animatable* findSubAnimByPath(Animatable* animatable, std::initializer_list<const MCHAR*> names);

}  // namespace utils
