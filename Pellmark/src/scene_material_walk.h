// The walk of the utility panel's buttons over the scene's materials (Interface::GetSceneMtls, in order, empty
// entries skipped). A Multi/Sub-Object material stands for its sub-materials: each one that is not empty is visited
// instead of it, and only that one level is opened. Host user-interface thread only.
#pragma once

#include <functional>

#include "host/mtl.h"

void forEachSceneMaterial(const std::function<void(MtlBase*)>& visit);

// "Make Cool": every material visited gets an attribute; one it has stays unchanged, a new one is set to "default".
void makeCool();
// "No Good": every material visited loses its attributes.
void noGood();
