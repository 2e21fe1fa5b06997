// A host node's mesh as a collision shell: positions only, one vertex per face corner (welded later by the
// passes), under a new transform node that carries the object offset. Problems become export errors naming the
// node; a shell that fails is taken off the root again.
#pragma once

#include "helpers/tri_mesh.h"
#include "meshes/geometry_export.h"

void exportCollisionShell(GeometryExport& context, model::Ref<model::Node> parent, INode* node,
                          const TriMeshRef& mesh, TimeValue t);
