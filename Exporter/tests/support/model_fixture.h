// What the converters' tests build on: a model root whose transform root is the chain end that content hangs
// from, and a closed 2 x 1 rectangle curve of four straight pieces starting at the origin.
#pragma once

#include "class_registry.h"
#include "host/shape.h"
#include "nodes/root_node.h"
#include "nodes/transform_node.h"

struct ModelUnderConstruction {
    ModelUnderConstruction()
        : root(model::ClassRegistry::instance().create<model::RootNode>()),
          parent(model::ClassRegistry::instance().create<model::TransformNode>()) {
        root->setTransformRoot(parent);
    }

    model::Ref<model::RootNode> root;
    model::Ref<model::Node> parent;
};

inline ShapeCurve rectangleCurve() {
    ShapeCurve curve;
    curve.knots = {ShapeKnot(Point3(0, 0, 0)), ShapeKnot(Point3(2, 0, 0)), ShapeKnot(Point3(2, 1, 0)),
                   ShapeKnot(Point3(0, 1, 0))};
    curve.closed = true;
    return curve;
}
