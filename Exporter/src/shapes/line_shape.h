// Shapes drawn as lines: a render node of line segments coloured with the node's wire colour, its distinct end
// points shared between segments, under the line material of the node's host material.
#pragma once

#include <cstdint>

#include <osg/Vec3f>

#include "host/shape.h"
#include "kx/containers.h"
#include "shapes/shape_export_context.h"

struct LineVertex {
    osg::Vec3f position;
    osg::Vec3f color;
};

// The index of the first vertex equal within 1e-6 in position and 1e-5 in colour, appending it when none is.
std::uint32_t findOrAddLineVertex(kx::vector<LineVertex>& vertices, const LineVertex& vertex);

// Nothing for a shape without pieces or a node without a line material. A material with texture coordinates
// throws kx::ExtException naming the node and the material, and nothing of the line remains.
void exportLineShape(ShapeExportContext& context, const model::Ref<model::Node>& parent, INode* node,
                     ShapeObject* shape, TimeValue t);
