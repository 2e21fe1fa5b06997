// Shapes as collision segments: one straight segment per piece, from its start to its end.
#pragma once

#include "host/shape.h"
#include "shapes/shape_export_context.h"

// Nothing for a shape without pieces; otherwise a segments node in the root's shell list.
void exportCollisionLine(ShapeExportContext& context, const model::Ref<model::Node>& parent, INode* node,
                         ShapeObject* shape, TimeValue t);
