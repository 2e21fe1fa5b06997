// The helper named exactly "ORIGIN" marks the model's origin; the last one read wins.
#pragma once

#include "shapes/shape_export_context.h"

// True for the marker, whose node position at the host's current time becomes the context's origin.
bool readOrigin(ShapeExportContext& context, INode* node);
