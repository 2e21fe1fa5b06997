// Helpers that set the model's boxes: the bounding box (and with a "maxFrame" user property the animation time
// scale that maps that frame to 1.0) and the user box, each the helper's box in the exported scene's space at
// the host's current time; the origin marker's shift is not applied to them. A "maxFrame" that is not a finite
// positive number is reported and clears the scale.
#pragma once

#include "host/node.h"
#include "property_list.h"
#include "shapes/shape_export_context.h"

void exportBoundingBoxHelper(ShapeExportContext& context, INode* node, DummyObject* helper,
                             const model::PropertyList& properties);
void exportUserBoxHelper(ShapeExportContext& context, INode* node, DummyObject* helper);
