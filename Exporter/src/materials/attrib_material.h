// Conversion of a Standard (or class (3, 0)) material that carries the material attribute into a model material.
#pragma once

#include <cstdint>

#include "host/node.h"
#include "materials/material_conversion.h"

// Empty without the attribute (silently), when the attribute refuses the node class or the object kind, or when the
// textures fail (reported to the export error list). An empty shader name is reported and becomes "dummy".
// Exceptions of the uniform parser and handlers pass through.
MaterialConversion createAttribMaterial(Mtl* host, std::uint32_t objectKind, const char* nodeClassName,
                                        INode* node);
