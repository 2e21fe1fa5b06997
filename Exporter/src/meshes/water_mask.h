// A host node's mesh as a water mask: a render node of its own material "water_mask_material", every normal
// (0, 1, 0), one vertex per face corner, water-mask value 1, under a new transform node that carries the object
// offset. The host material, texture coordinates and user properties are ignored. Problems become export errors
// naming the node; a node that fails is taken off the root again.
#pragma once

#include "helpers/tri_mesh.h"
#include "meshes/geometry_export.h"

void exportWaterMask(GeometryExport& context, model::Ref<model::Node> parent, INode* node, const TriMeshRef& mesh,
                     TimeValue t);
