// Standard materials as the material conversion reads them.
#pragma once

#include "host/std_mat.h"

// The material as a Standard material: null unless it is of the Standard class and really is one (another
// plug-in may answer the same class id with an object of its own).
StdMat2* asStandardMaterial(Mtl* material);

// A Standard material's two-sided switch; a shell material answers for its sub-material 1. False for no
// material and for every other class.
bool isTwoSidedMaterial(Mtl* material);
