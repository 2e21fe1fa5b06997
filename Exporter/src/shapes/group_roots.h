// Helpers that group their children: a level-of-detail root names each child in a vec2 user property (near,
// far) and a number root in a vec4 one (argument, value, argument, value). Every child must be listed and must
// export; otherwise the problem is reported and no group is made, so the walk exports the children itself.
// Hidden children that are not exported still count as children in that check.
#pragma once

#include "property_list.h"
#include "shapes/shape_export_context.h"

// The new group node, whose children are the exported children (levels sorted by near distance, digits in
// child order), or empty after a report.
model::Ref<model::Node> exportLodRoot(ShapeExportContext& context, const model::Ref<model::Node>& parent,
                                      INode* node, const model::PropertyList& properties, const float skinBox[6]);
model::Ref<model::Node> exportNumberRoot(ShapeExportContext& context, const model::Ref<model::Node>& parent,
                                         INode* node, const model::PropertyList& properties,
                                         const float skinBox[6]);

// A number-item argument field: 0xFFFFFFFF for a negative value, NaN or a value at or above 2^32; otherwise the
// value truncated toward zero.
std::uint32_t numberItemArgument(float value);
